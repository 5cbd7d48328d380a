// The patch stepper page: on a host whose stepping offset and current patch the test sets, over
// patch folders made here (wrap-around, a patch from elsewhere, an empty folder, huge offsets, a
// folder of 10,000 files); then over the real processor, where the rack opens one page while an
// offset is held, its highlight is where the confirmed step lands, a row click loads, and the
// page closes on offset 0.
#include "FirstRunFolders.h"
#include "PageFrames.h"
#include "support/FrameDriver.h"

#include "app/StrandelInterface.h"
#include "engine/VoderirEngine.h"
#include "ui/rack/PatchStepperView.h"

#include <gtest/gtest.h>

#include <climits>

namespace patch_stepper_test
{
    // Supplies what the page asks its host for: the current patch, the held offset and the product
    // name. The product name also picks the patch folder, so it must match the one that the
    // fixture below creates.
    class StepperHost : public CanvasHostAPI
    {
    public:
        CurrentPatch& GetCurrentPatch() override { return patch; }
        std::string GetProductName() override { return product; }
        int GetStepperFlag() override { return offset; }
        CurrentPatch patch;
        std::string product = "Stepper Test";
        int offset = 1;
    };

    struct Folder : ::testing::Test
    {
        PageFrames frames;
        StepperHost host;
        juce::File folder;

        void SetUp() override
        {
            folder = juce::File (juce::String (GetUserDataFolder ("Patches/Stepper Test")));
            // Clears what an interrupted run may have left behind, since one stray patch would
            // shift every index the tests count on.
            folder.deleteRecursively();
            folder.createDirectory();
        }
        void TearDown() override { folder.deleteRecursively(); }
        void Make (std::initializer_list<const char*> names)
        {
            for (const char* n : names)
            {
                const juce::File f = folder.getChildFile (n);
                // Creates the sub-folder first, so that a name such as sub/c.patch can be written.
                f.getParentDirectory().createDirectory();
                f.replaceWithText ("Rack : Rack\n{\n}\n");
            }
        }
        // Sets path and offset before building a new page, so the result comes from the page's
        // constructor without a frame being drawn. An empty or absolute path is used as it is, and
        // other names are placed below the test folder.
        std::string Highlight (const std::string& current, int offset)
        {
            host.patch.currentPatchPath = current.empty() || current[0] == '/' ? current
                                                                             : folder.getChildFile (current).getFullPathName().toStdString();
            host.offset = offset;
            PatchStepperView page (host);
            return page.GetHighlighted();
        }
    };

    TEST_F (Folder, StepsWrapAndCountAPatchFromElsewhereAsBeforeTheFirst)
    {
        // Sorted by full path ignoring case, sub-folders included, as the load command walks.
        Make ({ "b.patch", "A.patch", "sub/c.patch", "d.patch", "notes.txt" });
        struct Case
        {
            std::string current;
            int offset;
            std::string target;
        };
        // The order is A, b, d, sub/c, and notes.txt is left out. A patch from elsewhere counts as
        // index -1, so a step of +1 gives 0 and -1 gives -2, which wraps to 2, d.patch. From b,
        // index 1, INT_MAX adds up to 2 to the power 31, which wraps to 0. That sum does not fit
        // an int.
        for (const Case& c : { Case { "sub/c.patch", 1, "A.patch" }, Case { "A.patch", -1, "sub/c.patch" },
                               Case { "A.patch", 2, "d.patch" }, Case { "/somewhere/else.patch", 1, "A.patch" },
                               Case { "/somewhere/else.patch", -1, "d.patch" }, Case { "", -1, "d.patch" },
                               Case { "b.patch", INT_MAX, "A.patch" }, Case { "b.patch", INT_MIN, "b.patch" } })
            EXPECT_EQ (Highlight (c.current, c.offset), c.target) << c.current << " " << c.offset;
    }

    TEST_F (Folder, AnEmptyFolderHighlightsNothingAndAHugeOneStaysInRange)
    {
        EXPECT_EQ (Highlight ("/x.patch", 3), "");
        {
            PatchStepperView page (host);
            EXPECT_EQ (page.NumItems (1), 0);
            EXPECT_TRUE (frames.Frame (page));
        }
        // The numbers are padded with zeros, so sorting by name matches counting and p00003.patch
        // has index 3.
        for (int i = 0; i < 10000; ++i)
            folder.getChildFile (juce::String::formatted ("p%05d.patch", i)).create();
        for (int offset : { INT_MIN, -10001, -1, 1, 9999, 10000, INT_MAX })
        {
            host.patch.currentPatchPath = folder.getChildFile ("p00003.patch").getFullPathName().toStdString();
            host.offset = offset;
            PatchStepperView page (host);
            // The first remainder can be negative, so the count is added and the remainder taken
            // again: 3 - 10001 is -9998, which becomes 2. The long long constant keeps 3 + INT_MAX
            // from overflowing.
            const long long expected = (((3LL + offset) % 10000) + 10000) % 10000;
            EXPECT_EQ (page.GetTarget(), (int) expected) << offset;
            EXPECT_TRUE (frames.Frame (page));
        }
    }

    TEST_F (Folder, RowsDrawTheTargetDarkOnGreyAndAChoiceLoadsIt)
    {
        Make ({ "a.patch", "b.patch", "c.patch" });
        host.patch.currentPatchPath = folder.getChildFile ("a.patch").getFullPathName().toStdString();
        host.offset = 1;
        PatchStepperView page (host);
        EXPECT_TRUE (frames.Frame (page));
        // Rows exist in the middle pane, number 1, and the panes on both sides are empty. That is
        // why drawing an item in pane 0 returns false further down.
        EXPECT_EQ (page.NumItems (0), 0);
        EXPECT_EQ (page.NumItems (2), 0);
        SecretTexture target, other;
        ASSERT_TRUE (page.DrawItem (&target, 1, 1));
        ASSERT_TRUE (page.DrawItem (&other, 2, 1));
        EXPECT_FALSE (page.DrawItem (&other, 0, 0));
        EXPECT_TRUE (target.ContainsText ("b.patch"));
        EXPECT_NE (target.GetList (0).GetLength(), other.GetList (0).GetLength()) << "the target row is filled";
        // A choice sends a load command with the name relative to the patch folder and returns
        // false.
        EXPECT_FALSE (page.ItemChosen (2, 1));
        ASSERT_EQ (host.commands.size(), 1u);
        EXPECT_EQ (host.commands[0].kind, 3);
        EXPECT_EQ (host.commands[0].text, "c.patch");
        // Another offset moves the highlight; offset 0 or a new patch closes the page.
        host.offset = 2;
        EXPECT_TRUE (frames.Frame (page));
        EXPECT_EQ (page.GetHighlighted(), "c.patch");
        // The offset is still 2, so the changed path alone must end the page.
        host.patch.currentPatchPath = "other";
        EXPECT_FALSE (frames.Frame (page));
        // This page is built with the changed path already in place, so the offset of 0 is the one
        // reason left for it to close.
        PatchStepperView second (host);
        host.offset = 0;
        EXPECT_FALSE (frames.Frame (second));
    }

    struct StepperRack : ::testing::Test
    {
        FrameDriver driver;
        std::vector<juce::File> patches;

        void SetUp() override
        {
            AcceptAgreement();
            // The startup patch has to be in place before the tests save and load their own, or
            // its late arrival could replace the patch they count from.
            driver.AwaitStartupPatch();
            driver.FeedAudio (true);
            driver.Frames (3);
            Folder().deleteRecursively();
            // Saved out of order and in mixed case, so the page has to sort them: a, b, C, d, e.
            // Entry 1 of the vector is a.patch, the first in that order.
            for (const char* name : { "e.patch", "a.patch", "C.patch", "b.patch", "d.patch" })
            {
                patches.push_back (Folder().getChildFile (name));
                ASSERT_TRUE (itf().SavePatchFile (patches.back()));
            }
            Load (patches[1].getFullPathName().toStdString());
        }
        // The fixture's driver is still alive here, which the engine and the folder lookup both
        // need.
        void TearDown() override
        {
            engine().stepperFlag = 0;
            Folder().deleteRecursively();
        }
        juce::File Folder() { return itf().GetPatchesFolder(); }
        StrandelInterface& itf() { return driver.processor.GetInterface(); }
        VoderirEngine& engine() { return itf().GetEngine(); }
        // Accepts a path or a signed step such as +2, then runs three frames so that the rack
        // takes up the new patch before the test goes on.
        void Load (const std::string& text)
        {
            std::string error;
            ASSERT_TRUE (itf().LoadPatch (text, error)) << error;
            driver.Frames (3);
        }
        // Gives the loaded patch in the form the page uses for its highlight, so the two can be
        // compared directly.
        std::string Relative()
        {
            return juce::File (juce::String (itf().currentPatch.currentPatchPath)).getRelativePathFrom (Folder()).toStdString();
        }
        int Steppers()
        {
            int n = 0;
            for (size_t i = 0; i < driver.Stack(); ++i)
                n += dynamic_cast<PatchStepperView*> (driver.main.GetView ((int) i)) != nullptr ? 1 : 0;
            return n;
        }
    };

    TEST_F (StepperRack, TheHighlightIsWhereTheConfirmedStepLands)
    {
        const std::string start = patches[1].getFullPathName().toStdString();
        // Offsets run past the five patches to test wrapping in both directions. From a.patch at
        // index 0, +7 lands on 2, C.patch, and -7 on 3, d.patch. Zero is skipped because no page
        // opens for it.
        for (int offset = -7; offset <= 7; ++offset)
        {
            if (offset == 0)
                continue;
            engine().stepperFlag = offset;
            driver.Frames (2);
            auto* page = driver.TopAs<PatchStepperView>();
            ASSERT_NE (page, nullptr) << offset;
            EXPECT_EQ (Steppers(), 1) << "one page, not two";
            // The name is copied now because the page closes once the offset is 0, and its pointer
            // must not be used after that.
            const std::string shown = page->GetHighlighted();
            engine().stepperFlag = 0;
            driver.Frames (2);
            EXPECT_EQ (Steppers(), 0) << "offset 0 closes the page";
            // A step needs its sign. to_string writes a minus for negative numbers but no plus for
            // positive ones, so the plus is added here.
            Load ((offset > 0 ? "+" : "") + std::to_string (offset));
            EXPECT_EQ (Relative(), shown) << offset;
            // Goes back to a.patch, so each offset is counted from the same place.
            Load (start);
        }
    }

    TEST_F (StepperRack, ARowClickLoadsThatPatchAndThePageClosesOnTheNewName)
    {
        engine().stepperFlag = 1;
        driver.Frames (2);
        auto* page = driver.TopAs<PatchStepperView>();
        ASSERT_NE (page, nullptr);
        ASSERT_EQ (page->GetHighlighted(), "b.patch");
        // The middle pane's rows: find the sprite showing "d.patch" and click it.
        const Sprite* row = nullptr;
        // The search does not stop at the first hit, so the sprite drawn last wins. The pointer
        // goes into the driver's records and is used for the click before another frame runs.
        for (const auto& p : driver.pages)
            for (const Sprite& s : p.sprites)
                if (s.texture != nullptr && s.texture->ContainsText ("d.patch"))
                    row = &s;
        ASSERT_NE (row, nullptr);
        driver.ClickAt ((int) (row->xx + row->ww / 2), (int) (row->yy + row->hh / 2));
        // The load does not have to finish within the frame of the click, so frames and messages
        // are pumped until the name changes, for at most 400 rounds.
        for (int i = 0; i < 400 && Relative() != "d.patch"; ++i)
        {
            driver.Frame();
            FrameDriver::Pump (5);
        }
        EXPECT_EQ (Relative(), "d.patch");
        driver.Frames (3);
        // The first page closed on the new name, so its pointer is not reused. The offset is still
        // 1, and one step on from d.patch is e.patch.
        auto* again = driver.TopAs<PatchStepperView>();
        ASSERT_NE (again, nullptr) << "still stepping: a new page for the new patch";
        EXPECT_EQ (Steppers(), 1);
        EXPECT_EQ (again->GetHighlighted(), "e.patch");
    }
}
