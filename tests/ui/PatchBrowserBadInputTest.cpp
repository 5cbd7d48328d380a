// The patch browser against what a patch folder can hold: ten thousand patches in one folder,
// folders removed while the page shows them, and names with quotes or bytes that are no UTF-8.
#include "PageFrames.h"
#include "app/StrandelInterface.h"
#include "app/UserDataFolder.h"
#include "modules/framework/DataFiles.h"
#include "modules/framework/MotherFileTree.h"
#include "render/Texture.h"
#include "support/JuceKeys.h"
#include "ui/patches/PatchSelectorView.h"

#include <gtest/gtest.h>

#include <fstream>

namespace patch_browser_bad_input_test
{
    // Gives the browser a real file tree over the test's own folder, named by hostInfo.name, so
    // what is changed on disk is what the page meets.
    struct Host : CanvasHostAPI
    {
        FileTree* OpenPatchFolder() override { return new MotherFileTree (GetUserDataFile(), "Patches/" + hostInfo.name, true); }
        CurrentPatch& GetCurrentPatch() override { return current; }
        CurrentPatch current;
    };

    // The first row with exactly this text, or -1, which the tests also use to ask whether a row
    // exists.
    int IndexOf (const std::vector<BrowserItem>& rows, const std::string& text)
    {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].text == text)
                return (int) i;
        return -1;
    }

    // Counts how many rows a frame really draws and leaves the drawing itself to the browser.
    struct CountingBrowser : PatchSelectorView
    {
        using PatchSelectorView::PatchSelectorView;
        bool DrawItem (Texture* row, int index, int pane) override
        {
            ++drawn;
            return PatchSelectorView::DrawItem (row, index, pane);
        }
        int drawn = 0;
    };

    struct PatchBrowserBadInput : ::testing::Test
    {
        Host host;
        TestRenderLoop pages { host };
        juce::File folder;
        Sprite window { 900, 600 };
        MouseState pointer;

        // A new folder name for each fixture keeps one test's files out of another's lists. The
        // name has to be set before a page is made, since the host builds the folder's path from
        // it.
        PatchBrowserBadInput()
        {
            host.hostInfo.name = "BadInput" + std::to_string (++counter);
            folder = juce::File (juce::String (GetUserDataFolder ("Patches/" + host.hostInfo.name)));
        }
        ~PatchBrowserBadInput() override { folder.deleteRecursively(); }
        void Write (const juce::String& relative)
        {
            // A file cannot be written into a folder that is missing, so the folders on the way
            // are made first.
            folder.getChildFile (relative).getParentDirectory().createDirectory();
            folder.getChildFile (relative).replaceWithText ("patch");
        }
        // Returns what the page answers: true to stay open, as for a folder, and false once a
        // patch is chosen and the page is done.
        bool Choose (PatchSelectorView& page, int pane, const std::string& text)
        {
            const int i = IndexOf (page.Pane (pane), text);
            EXPECT_GE (i, 0) << text;
            return page.ItemChosen (i, pane);
        }
        bool Frame (View& page, std::vector<KeyEvent> keys = {})
        {
            const bool stays = page.Frame (window, pointer, keys);
            // A wheel step lasts one frame; left in place, it would scroll again in the next one.
            pointer.wy = 0.0f;
            return stays;
        }
        // Keeps the commands of kind 3, whose text is the patch's path below the patch folder,
        // such as Big/p09999.patch.
        std::vector<std::string> Loads() const
        {
            std::vector<std::string> texts;
            for (const auto& c : host.commands)
                if (c.kind == 3)
                    texts.push_back (c.text);
            return texts;
        }
        static inline int counter = 0;
    };


TEST_F (PatchBrowserBadInput, TenThousandPatchesInAFolderAreListedAndAFrameDrawsOnlyTheRowsInView)
{
    constexpr int patches = 10000;
    const juce::File big = folder.getChildFile ("Big");
    ASSERT_TRUE (big.createDirectory());
    // Five digits with leading zeros make the order by name the order by number, so the last row
    // is p09999.
    for (int i = 0; i < patches; ++i)
        ASSERT_TRUE (big.getChildFile (juce::String::formatted ("p%05d.patch", i)).create());
    CountingBrowser page (host, pages);
    ASSERT_TRUE (Choose (page, 0, "Big"));
    ASSERT_EQ (page.Pane (1).size(), (size_t) patches);

    const int rows = page.VisibleRows();
    const Sprite pane = page.PaneSprite (window, 1);
    // The middle of pane 1, so the wheel reaches the long list and not a neighbouring pane.
    pointer.mx = (int) (pane.xx + pane.ww * 0.5f), pointer.my = (int) (pane.yy + pane.hh * 0.5f);
    // No movement, a huge step one way, a small one back and a huge one the other way, to try the
    // list at rest and at both of its ends.
    for (const float wheel : { 0.0f, -1.0e7f, 5.0f, 1.0e7f })
    {
        SCOPED_TRACE (wheel);
        // Reset for each frame, since the limit below is for a single frame.
        page.drawn = 0;
        pointer.wy = wheel;
        ASSERT_TRUE (Frame (page));
        const auto& scroller = page.GetPane (1).scroller;
        EXPECT_GE (scroller.position, scroller.low - 0.02);
        EXPECT_LE (scroller.position, scroller.high + 0.02);
        // Three panes, each with its visible rows and two more for those cut off at the edges. The
        // limit does not depend on the 10000 patches.
        EXPECT_LE (page.drawn, 3 * (rows + 2));
        EXPECT_LE (page.GetDrawList().size(), (size_t) (3 * 3 * (rows + 2) + 16));
    }
    ASSERT_TRUE (Frame (page, { JuceKey (juce::KeyPress::rightKey) }));
    // 10050 presses in one frame, 50 more than there are rows: the selection must stop on the last
    // row, 9999, and not wrap or run past it.
    ASSERT_TRUE (Frame (page, std::vector<KeyEvent> ((size_t) patches + 50, JuceKey (juce::KeyPress::downKey))));
    EXPECT_EQ (page.GetSelectedIndex(), patches - 1);
    EXPECT_FALSE (Frame (page, { JuceKey (juce::KeyPress::returnKey) }));
    EXPECT_EQ (Loads(), std::vector<std::string> { "Big/p09999.patch" });
}

TEST_F (PatchBrowserBadInput, AFolderRemovedWhileShownListsNothingInsteadOfTheRowsShownBefore)
{
    Write ("Live/Set1/x.patch"), Write ("Live/y.patch"), Write ("Gone/z.patch");
    auto page = std::make_unique<PatchSelectorView> (host, pages);
    ASSERT_TRUE (Choose (*page, 0, "Live"));
    ASSERT_NE (IndexOf (page->Pane (1), "y.patch"), -1);

    // Removed after the page has read the first pane, so the row is still listed and can be
    // chosen.
    folder.getChildFile ("Gone").deleteRecursively();
    EXPECT_TRUE (Choose (*page, 0, "Gone")) << "the page stays";
    EXPECT_TRUE (page->Pane (1).empty()) << "Live's rows do not stand for the removed folder";
    EXPECT_TRUE (page->Pane (2).empty());

    ASSERT_TRUE (Choose (*page, 0, "Live"));
    folder.getChildFile ("Live/Set1").deleteRecursively();
    // The same one level deeper: the third pane must come up empty and the page stay open.
    EXPECT_TRUE (Choose (*page, 1, "Set1"));
    EXPECT_TRUE (page->Pane (2).empty());
    folder.getChildFile ("Live").deleteRecursively();
    // Only highlighted this time, not chosen, as both ways fill the next pane from the disk.
    EXPECT_TRUE (page->ItemHighlighted (IndexOf (page->Pane (0), "Live"), 0));
    EXPECT_TRUE (page->Pane (1).empty());
    EXPECT_TRUE (Frame (*page));
    // No folder that failed to open may be taken for a patch and loaded.
    EXPECT_TRUE (host.commands.empty());
}

TEST_F (PatchBrowserBadInput, NamesWithQuotesOrBytesThatAreNoUtf8AreRowsOrNothingAndQuotedOnesLoadAsTheyStand)
{
    Write ("Live/say \"hi\".patch"), Write ("it's \"mine\".patch");
    {
        // A name the file system holds but no UTF-8 reader can turn into text.
        const std::string raw = folder.getChildFile ("Live").getFullPathName().toStdString() + "/bad\xff\xfe.patch";
        // Written through a plain stream, which takes the bytes as they are. Success is not
        // asserted: a file system that refuses such a name just leaves the row out, and the checks
        // below hold either way.
        std::ofstream (raw) << "patch";
    }
    auto page = std::make_unique<PatchSelectorView> (host, pages);
    ASSERT_NE (IndexOf (page->Pane (0), "it's \"mine\".patch"), -1);
    ASSERT_TRUE (Choose (*page, 0, "Live"));
    ASSERT_NE (IndexOf (page->Pane (1), "say \"hi\".patch"), -1);
    Texture* row = page->GetCanvas()->CreateTexture (1);
    for (int i = 0; i < (int) page->Pane (1).size(); ++i)
    {
        // Emptied before each row, so that sprites do not pile up in the one texture used for all
        // of them.
        row->GetList (0).Clear();
        EXPECT_TRUE (page->DrawItem (row, i, 1));
    }
    EXPECT_TRUE (Frame (*page));
    for (const auto& item : page->Pane (1))
    {
        if (item.text != "say \"hi\".patch")
        {
            // False means the row was taken as a patch. No exact path is expected here, because
            // the text a broken name turns into is not fixed.
            EXPECT_FALSE (page->ItemChosen (IndexOf (page->Pane (1), item.text), 1)) << "any other row is a patch too";
        }
    }
    // Chosen after the other rows, so its path is the last one in the list.
    EXPECT_FALSE (Choose (*page, 1, "say \"hi\".patch"));
    const auto loads = Loads();
    // Calling back() on an empty list is undefined, so the test has to stop here if nothing was
    // loaded.
    ASSERT_FALSE (loads.empty());
    EXPECT_EQ (loads.back(), "Live/say \"hi\".patch");
    // A patch in the top folder loads by its bare name, with the quotes neither escaped nor
    // removed.
    EXPECT_FALSE (Choose (*page, 0, "it's \"mine\".patch"));
    EXPECT_EQ (Loads().back(), "it's \"mine\".patch");
}
} // namespace patch_browser_bad_input_test
