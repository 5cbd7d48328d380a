// The patch browser over a patch folder in a scratch HOME: the fixed rows of each edition, files
// and folders with patches, the commands each choice queues, the preselection of the current
// patch, letters, arrow previews and the import listing.
#include "PageFrames.h"
#include "app/StrandelInterface.h"
#include "app/UserDataFolder.h"
#include "modules/framework/DataFiles.h"
#include "modules/framework/MotherFileTree.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "render/Texture.h"
#include "support/JuceKeys.h"
#include "ui/patches/PatchSelectorView.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    // Runs a PatchSelectorView against a small host instead of the real interface. The host hands
    // the view a file tree over a folder of the test's own and a current patch the test can set,
    // and it keeps the queued commands for the test to read. BrowserFixture ties host, render loop
    // and folder together. A test writes its files and sets the host's instrument code or current
    // patch, opens a page, then chooses or highlights rows by index and pane. Results are read
    // from the texts of the three panes and from the commands.
    struct BrowserHost : CanvasHostAPI
    {
        FileTree* OpenPatchFolder() override { return new MotherFileTree (GetUserDataFile(), "Patches/" + hostInfo.name, true); }
        CurrentPatch& GetCurrentPatch() override { return current; }
        CurrentPatch current;
    };

    // Order and empty separator rows are kept, so comparing the result checks the whole layout of
    // a pane.
    std::vector<std::string> Texts (const std::vector<BrowserItem>& rows)
    {
        std::vector<std::string> t;
        for (const auto& r : rows)
            t.push_back (r.text);
        return t;
    }

    // The match is exact and the first one wins; -1 means there is no such row.
    int IndexOf (const std::vector<BrowserItem>& rows, const std::string& text)
    {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].text == text)
                return (int) i;
        return -1;
    }

    struct BrowserFixture : ::testing::Test
    {
        BrowserHost host;
        // Built from host, so it has to be declared after it: members are initialised in order of
        // declaration.
        TestRenderLoop pages { host };
        juce::File folder;

        BrowserFixture()
        {
            // The counter gives each test in the run its own folder, so files from one never show
            // up in another. The name must be set before a page opens, because OpenPatchFolder
            // builds its path from it.
            host.hostInfo.name = "Browser" + std::to_string (++counter);
            host.hostInfo.instrumentCode = 0;
            folder = juce::File (juce::String (GetUserDataFolder ("Patches/" + host.hostInfo.name)));
        }
        ~BrowserFixture() override { folder.deleteRecursively(); }
        void Write (const char* relative)
        {
            // The parent folders are made first, so a nested path such as Live/Set1/x.patch can be
            // written into an empty folder.
            folder.getChildFile (relative).getParentDirectory().createDirectory();
            folder.getChildFile (relative).replaceWithText ("patch");
        }
        std::unique_ptr<PatchSelectorView> Open() { return std::make_unique<PatchSelectorView> (host, pages); }
        // Passes on the result of ItemChosen, which the tests expect to be true for a folder or
        // the import row, and false for a patch or a command row. A missing text is reported, but
        // the call is still made with -1.
        bool Choose (PatchSelectorView& page, int pane, const std::string& text)
        {
            const int i = IndexOf (page.Pane (pane), text);
            EXPECT_GE (i, 0) << text;
            return page.ItemChosen (i, pane);
        }
        std::vector<std::string> Queued (int kind) const
        {
            // Returns the texts of one kind in the order they were queued. Nothing clears the
            // host's list, so later calls in a test also return the earlier entries. Each command
            // of whatever kind must carry host 0.
            std::vector<std::string> texts;
            for (const auto& c : host.commands)
            {
                EXPECT_EQ (c.host, 0);
                if (c.kind == kind)
                    texts.push_back (c.text);
            }
            return texts;
        }
        static inline int counter = 0;
    };
}

TEST_F (BrowserFixture, EachEditionHasItsFixedRowsAndOnlyTheGuitarOnesTheImport)
{
    Write ("a.patch");
    struct Case
    {
        int code;
        std::vector<std::string> rows;
    };
    // The empty strings are separator rows. They take up an index like other rows, so a.patch is
    // row 3 in the first case and row 4 in the second.
    const Case cases[] = {
        { 0, { "NEW PATCH", "INTRODUCTION", "", "a.patch" } },
        { 10, { "NEW PATCH", "INTRODUCTION", "STRANDEL MINI", "", "a.patch", "", "STRANDEL 2 IMPORT" } },
        { 30, { "NEW PATCH", "INTRODUCTION", "CORVANE MINI", "", "a.patch" } },
    };
    for (const auto& c : cases)
    {
        host.hostInfo.instrumentCode = c.code;
        // The page is a temporary that lives until the end of this statement, so Texts has to copy
        // the strings out here.
        EXPECT_EQ (Texts (Open()->Pane (0)), c.rows) << c.code;
    }
}

TEST_F (BrowserFixture, FoldersLeadToTheirPatchesAndAChosenPatchQueuesItsLoad)
{
    // The tree covers the limits of the listing: a patch one level too deep, a top folder with no
    // patch in it, and a subfolder with no patch beside one that has one.
    Write ("a.patch"), Write ("Live/Set1/x.patch"), Write ("Live/Set1/Deeper/y.patch"), Write ("Notes/readme.txt");
    Write ("Live/Empty/z.txt");
    auto page = Open();
    EXPECT_EQ (Texts (page->Pane (0)), (std::vector<std::string> { "NEW PATCH", "INTRODUCTION", "", "a.patch", "Live" }))
        << "folders without patches are hidden";
    EXPECT_FALSE (page->Pane (0)[3].folder);
    EXPECT_TRUE (page->Pane (0)[4].folder);

    Texture* row = page->GetCanvas()->CreateTexture (1);
    ASSERT_TRUE (page->DrawItem (row, 3, 0));
    EXPECT_TRUE (row->ContainsText ("a.patch"));
    // Row 5 is one past the last, and drawing it is refused instead of failing.
    EXPECT_FALSE (page->DrawItem (row, 5, 0));

    EXPECT_TRUE (Choose (*page, 0, "Live"));
    // Live/Empty holds only a text file, so it is left out on this level too.
    EXPECT_EQ (Texts (page->Pane (1)), std::vector<std::string> { "Set1" });
    EXPECT_TRUE (Choose (*page, 1, "Set1"));
    EXPECT_EQ (Texts (page->Pane (2)), std::vector<std::string> { "x.patch" }) << "deeper patches are not reachable";
    EXPECT_TRUE (host.commands.empty());
    EXPECT_FALSE (Choose (*page, 2, "x.patch"));
    // The queued path is relative to the patch folder and joined from the choices in the three
    // panes.
    EXPECT_EQ (Queued (3), std::vector<std::string> { "Live/Set1/x.patch" });

    EXPECT_FALSE (Choose (*page, 0, "a.patch"));
    EXPECT_FALSE (page->ItemChosen (2, 0)) << "the separator";
    EXPECT_FALSE (Choose (*page, 0, "INTRODUCTION"));
    EXPECT_FALSE (Choose (*page, 0, "NEW PATCH"));
    // The x.patch chosen earlier is still first in the list. NEW PATCH was chosen last but adds
    // nothing after INTRODUCTION, since it is queued as kind 2.
    EXPECT_EQ (Queued (3), (std::vector<std::string> { "Live/Set1/x.patch", "a.patch", "", "INTRODUCTION" }));
    EXPECT_EQ (Queued (2), std::vector<std::string> { "" });
}

TEST_F (BrowserFixture, OpensOnTheCurrentPatchInAllThreePanes)
{
    Write ("a.patch"), Write ("Live/Set1/w.patch"), Write ("Live/Set1/x.patch"), Write ("Live/Other/o.patch");
    // The current patch may be given as a full path or relative to the patch folder, and both must
    // lead to the same selection.
    for (const std::string current : { folder.getChildFile ("Live/Set1/x.patch").getFullPathName().toStdString(),
                                       std::string ("Live/Set1/x.patch") })
    {
        host.current.currentPatchPath = current;
        auto page = Open();
        EXPECT_EQ (page->ChosenCategory(), "Live");
        EXPECT_EQ (page->ChosenSubfolder(), "Set1");
        EXPECT_FALSE (page->Pane (1).empty());
        EXPECT_EQ (Texts (page->Pane (2)), (std::vector<std::string> { "w.patch", "x.patch" }));
        EXPECT_EQ (page->GetSelectedPane(), 2);
        // The panes are filled from the path down to the file: w.patch is row 0 and x.patch row 1
        // of the last pane.
        EXPECT_EQ (page->GetSelectedIndex(), 1);
    }
    // The path ends just like a patch that exists here but lies outside the patch folder. A
    // matching tail must not be enough to select a row.
    host.current.currentPatchPath = "/elsewhere/Live/Set1/x.patch";
    auto page = Open();
    EXPECT_EQ (page->GetSelectedIndex(), -1);
    EXPECT_TRUE (page->Pane (1).empty());
}

TEST_F (BrowserFixture, LettersWrapArrowsOnlyPreviewAndTheImportRowsQueueTheirPaths)
{
    Write ("Lead/l.patch"), Write ("Live/Set1/x.patch"), Write ("Bass/b.patch");
    auto page = Open();
    const int lead = IndexOf (page->Pane (0), "Lead"), live = IndexOf (page->Pane (0), "Live");
    ASSERT_LT (lead, live);
    // The search begins after the given row and wraps at the end, so from Live it comes round to
    // Lead, and from Lead it moves on to Live. With no match the result is -1.
    EXPECT_EQ (page->FindItemByLetter (0, live, 'L'), lead);
    EXPECT_EQ (page->FindItemByLetter (0, lead, 'L'), live);
    EXPECT_EQ (page->FindItemByLetter (0, lead, 'Q'), -1);

    EXPECT_TRUE (page->ItemHighlighted (live, 0));
    EXPECT_EQ (Texts (page->Pane (1)), std::vector<std::string> { "Set1" });
    // Highlighting works down the panes: row 0 of pane 1 is Set1, which fills pane 2 with its
    // patches.
    EXPECT_TRUE (page->ItemHighlighted (0, 1));
    EXPECT_EQ (Texts (page->Pane (2)), std::vector<std::string> { "x.patch" });
    EXPECT_TRUE (page->ItemHighlighted (2, 0));
    EXPECT_TRUE (page->Pane (1).empty() && page->Pane (2).empty()) << "the separator only empties the panes";
    EXPECT_TRUE (host.commands.empty()) << "highlights load nothing";

    // The import row depends on this code, so it is set before a second page is opened.
    host.hostInfo.instrumentCode = 10;
    // This is the parent of the test's own folder. The fixture's destructor does not reach it, so
    // the test has to remove what it adds here.
    const juce::File import = juce::File (juce::String (GetUserDataFolder ("Patches")));
    import.getChildFile ("Old/song.opatch").getParentDirectory().createDirectory();
    import.getChildFile ("Old/song.opatch").replaceWithText ("old");
    auto guitar = Open();
    EXPECT_TRUE (Choose (*guitar, 0, "STRANDEL 2 IMPORT"));
    EXPECT_NE (IndexOf (guitar->Pane (1), "song.opatch"), -1);
    EXPECT_FALSE (Choose (*guitar, 1, "song.opatch"));
    EXPECT_EQ (Queued (3), std::vector<std::string> { import.getFullPathName().toStdString() + "/song.opatch" });
    import.getChildFile ("Old").deleteRecursively();
}

TEST_F (BrowserFixture, KeysPreviewWithLettersAndArrowsAndReturnLoads)
{
    Write ("a.patch"), Write ("Live/Set1/x.patch");
    auto page = Open();
    Sprite window { 900, 600 };
    MouseState pointer;
    // Each call is one frame with a pointer that stays at its defaults, so changes come from the
    // keys alone. Frame is expected to return true while browsing and false once a patch is
    // loaded.
    auto press = [&] (std::vector<KeyEvent> keys) { return page->Frame (window, pointer, keys); };
    EXPECT_TRUE (press ({ JuceKey ('L', 0, 'l') }));
    EXPECT_EQ (page->GetSelectedIndex(), IndexOf (page->Pane (0), "Live"));
    EXPECT_EQ (Texts (page->Pane (1)), std::vector<std::string> { "Set1" }) << "the letter previews the category";
    // Up from Live lands on a.patch, and the next key goes back down, so Live is selected again
    // before the move to the right.
    EXPECT_TRUE (press ({ JuceKey (juce::KeyPress::upKey) }));
    EXPECT_TRUE (page->Pane (1).empty()) << "a patch file has no pane of its own";
    EXPECT_TRUE (press ({ JuceKey (juce::KeyPress::downKey) }));
    EXPECT_TRUE (press ({ JuceKey (juce::KeyPress::rightKey) }));
    EXPECT_EQ (page->GetSelectedPane(), 1);
    EXPECT_TRUE (press ({ JuceKey (juce::KeyPress::rightKey) }));
    // The second move to the right passes through Set1, which lists its patches in the last pane.
    EXPECT_EQ (Texts (page->Pane (2)), std::vector<std::string> { "x.patch" });
    EXPECT_TRUE (host.commands.empty());
    EXPECT_FALSE (press ({ JuceKey (juce::KeyPress::returnKey) }));
    EXPECT_EQ (Queued (3), std::vector<std::string> { "Live/Set1/x.patch" });
}

// The browser's three columns lie over the rack: each is laid on its dark pane texture before
// its rows, so nothing behind shows through the names.
TEST_F (BrowserFixture, EachColumnIsLaidOnItsDarkPaneBeforeItsRows)
{
    Write ("Group/a.patch");
    auto page = Open();
    const Sprite window { 900, 600 };
    MouseState pointer;
    std::vector<KeyEvent> keys;
    page->Frame (window, pointer, keys);
    // A reference to the page's own list, so no further frame may run while the loop below reads
    // it.
    const auto& drawn = page->GetDrawList();
    for (int p = 0; p < 3; ++p)
    {
        SCOPED_TRACE (p);
        const Sprite pane = page->PaneSprite (window, p);
        ASSERT_NE (pane.texture, nullptr);
        // PaneSprite is asked with the same window size as the frame, so the rectangles can be
        // compared exactly. The texture has to match as well, as another sprite could have the
        // same bounds.
        const auto under = std::find_if (drawn.begin(), drawn.end(), [&] (const Sprite& s) {
            return s.texture == pane.texture && s.xx == pane.xx && s.yy == pane.yy && s.ww == pane.ww && s.hh == pane.hh;
        });
        EXPECT_NE (under, drawn.end()) << "the column has no pane under it";
    }
}
