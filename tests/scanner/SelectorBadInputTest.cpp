// The selector pages against what a user's folders can hold: a folder of ten thousand files, folders
// gone before a click or while the lister walks them, sample banks with hostile group labels, and
// a lister held past the stop wait.
#include "SelectorHost.h"

#include "app/UserDataFolder.h"
#include "engine/RackLayoutNode.h"
#include "render/Texture.h"
#include "scanner/PluginSelectorView.h"
#include "support/JuceKeys.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace selector_bad_input_test
{
    // Matches the whole text exactly and returns the first row that has it; -1 means no such row,
    // which the tests also use to show a row is absent.
    int IndexOf (const std::vector<SelectorItem>& rows, const std::string& text)
    {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].text == text)
                return (int) i;
        return -1;
    }

    // A header page that counts the rows it is asked to draw.
    struct CountingPage : HeaderPluginSelectorView
    {
        using HeaderPluginSelectorView::HeaderPluginSelectorView;
        bool DrawItem (Texture* row, int index, int pane) override
        {
            // Counted before the base class draws, so a row counts even if the base returns false.
            // The tests zero the counter before a frame to get that frame's own count.
            ++drawn;
            return HeaderPluginSelectorView::DrawItem (row, index, pane);
        }
        int drawn = 0;
    };

    // A page whose pane 0 offers the loop folders (no page lists them yet).
    struct LoopsPage : PluginSelectorView
    {
        LoopsPage (ModuleAPI& api, RenderComponent& owner, RackLayoutNode* node) : PluginSelectorView (api, owner, node, 1)
        {
            // Replaces whatever the base constructor put in pane 0 with this single row, so Choose
            // can start from "LOOPS".
            panes[0] = { { "LOOPS" } };
        }
    };

    struct SelectorBadInput : ::testing::Test
    {
        SelectorHostAPI host;
        // Built from host, so host has to stay declared above it: members are constructed in
        // declaration order and destroyed in reverse.
        TestRenderLoop pages { host };
        RackLayoutNode chain;
        Scratch scratch;
        Sprite window { 900, 600 };
        MouseState pointer;

        // FirstSelector() hands out state that outlives a page, so each test sets it to the same
        // value before it builds one.
        SelectorBadInput() { PluginSelectorView::FirstSelector() = false; }
        ~SelectorBadInput() override
        {
            // WriteLoops leaves its list in the user data folder; removing the folder here keeps
            // one test's loops.txt out of the next.
            juce::File (juce::String (GetUserDataFolder())).getChildFile ("Plugins").deleteRecursively();
        }

        // Looks the row up by its text at the moment of the click, so a test need not know row
        // numbers. The result is ItemChosen's own: true while the page stays, false once a choice
        // has loaded something and the page is done.
        bool Choose (PluginSelectorView& page, int pane, const std::string& text)
        {
            const int i = IndexOf (page.Pane (pane), text);
            EXPECT_GE (i, 0) << text;
            return page.ItemChosen (i, pane);
        }
        bool Frame (View& page, std::vector<KeyEvent> keys = {})
        {
            const bool stays = page.Frame (window, pointer, keys);
            // A wheel movement belongs to one frame; left set, it would scroll again on every
            // later call.
            pointer.wy = 0.0f;
            return stays;
        }
        // Starts the lister with its walk held at the gate (busy) until the gate is signalled.
        void StartHeld (DiscoverResourcesThread& lister, juce::WaitableEvent& gate)
        {
            // The gate has to be in place before Start, or the new thread could pass the point
            // where it looks for one.
            DiscoverResourcesThread::StartGate() = &gate;
            lister.Start (host);
            // Polls for at most 6000 x 5 ms = 30 s, so a lister that never becomes busy fails the
            // test instead of hanging it.
            for (int i = 0; i < 6000 && ! lister.IsBusy(); ++i)
                juce::Thread::sleep (5);
            // A fatal assertion returns from this helper alone, which is why callers wrap it in
            // ASSERT_NO_FATAL_FAILURE.
            ASSERT_TRUE (lister.IsBusy());
        }
        void WriteLoops (const juce::String& text)
        {
            const juce::File plugins = juce::File (juce::String (GetUserDataFolder())).getChildFile ("Plugins");
            plugins.createDirectory();
            plugins.getChildFile ("loops.txt").replaceWithText (text);
        }
    };


TEST_F (SelectorBadInput, TenThousandFilesAreAllListedAndAFrameDrawsOnlyTheRowsInViewWhereverItScrolls)
{
    constexpr int files = 10000;
    const juce::File cabinets = scratch.root.getChildFile ("Cabinets");
    ASSERT_TRUE (cabinets.createDirectory());
    // The five-digit padding makes name order equal number order, so c00000.wav must be listed
    // first and c09999.wav last.
    for (int i = 0; i < files; ++i)
        ASSERT_TRUE (cabinets.getChildFile (juce::String::formatted ("c%05d.wav", i)).create());
    host.settings = { { "cabinets", cabinets.getFullPathName().toStdString() } };
    ASSERT_TRUE (RunLister (host));

    CountingPage page (host, pages, &chain, 1);
    ASSERT_TRUE (Choose (page, 0, "CABINET IR"));
    // Row 0 is the scan row, so file i sits at row i + 1 and the last of the 10000 files at row
    // 10000.
    ASSERT_EQ (page.NumItems (1), files + 1) << "the scan row and every file, no message";
    EXPECT_EQ (page.Pane (1)[1].text, "c00000.wav");
    EXPECT_EQ (page.Pane (1)[files].text, "c09999.wav");

    const int rows = page.VisibleRows();
    const Sprite pane = page.PaneSprite (window, 1);
    // The pointer rests in the middle of pane 1 so that the wheel acts on the long list.
    pointer.mx = (int) (pane.xx + pane.ww * 0.5f), pointer.my = (int) (pane.yy + pane.hh * 0.5f);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // The list is pushed far past both ends, then given values that are not finite. A position
    // that became NaN would fail both range checks below, since comparisons with NaN are false.
    for (const float wheel : { 0.0f, -1.0e6f, -1.0e6f, 3.0f, 1.0e6f, 1.0e9f, -1.0e9f, nan, -inf, inf })
    {
        SCOPED_TRACE (wheel);
        page.drawn = 0;
        pointer.wy = wheel;
        ASSERT_TRUE (Frame (page));
        const auto& scroller = page.GetPane (1).scroller;
        // The scroller may rest a fiftieth of a row beyond either end.
        EXPECT_GE (scroller.position, scroller.low - 0.02);
        EXPECT_LE (scroller.position, scroller.high + 0.02);
        // The bound follows the rows in view, not the files: with 20 visible rows it allows 3 * 22
        // = 66 draws, and the sprite bound below allows 9 * 22 + 16 = 214.
        EXPECT_LE (page.drawn, 3 * (rows + 2)) << "no more new rows than the three panes' textures";
        EXPECT_LE (page.GetDrawList().size(), (size_t) (3 * 3 * (rows + 2) + 16)) << "a frame's sprites stay bounded";
    }

    // Far past the end with the keys: the highlight stops at the last file, which Return loads.
    ASSERT_TRUE (Frame (page, { JuceKey (juce::KeyPress::rightKey) }));
    ASSERT_EQ (page.GetSelectedPane(), 1);
    // All 10050 key presses arrive in a single frame, 50 more than there are files, so the
    // highlight must stop at the last row from wherever it began.
    ASSERT_TRUE (Frame (page, std::vector<KeyEvent> ((size_t) files + 50, JuceKey (juce::KeyPress::downKey))));
    EXPECT_EQ (page.GetSelectedIndex(), files);
    EXPECT_FALSE (Frame (page, { JuceKey (juce::KeyPress::returnKey) }));
    ASSERT_EQ (host.loads.size(), 1u);
    EXPECT_EQ (host.loads[0].name, "Cabinet:" + cabinets.getChildFile ("c09999.wav").getFullPathName().toStdString());
}

TEST_F (SelectorBadInput, AFolderGoneBeforeItsClickListsNothingAndLoadsNothing)
{
    scratch.Write ("Loops/Rock/Deep/d.wav"), scratch.Write ("Loops/c.wav");
    WriteLoops (juce::String (scratch.Path ("Loops/c.wav")) + "\n");
    LoopsPage page (host, pages, &chain);
    ASSERT_TRUE (Choose (page, 0, "LOOPS"));
    ASSERT_TRUE (Choose (page, 1, "Loops"));
    // Shows that the listing really held the sub-folder, so the empty pane after the removal comes
    // from the removal.
    ASSERT_NE (IndexOf (page.Pane (2), "Rock"), -1);

    // A sub-folder of the listing, then the loop folder itself, removed while the page shows them.
    scratch.root.getChildFile ("Loops/Rock").deleteRecursively();
    EXPECT_TRUE (Choose (page, 2, "Rock")) << "the page stays";
    EXPECT_TRUE (page.Pane (2).empty());
    scratch.root.getChildFile ("Loops").deleteRecursively();
    EXPECT_TRUE (Choose (page, 1, "Loops"));
    EXPECT_TRUE (page.Pane (2).empty());
    EXPECT_TRUE (host.loads.empty()) << "a folder's path is never loaded as a plug-in";
}

TEST_F (SelectorBadInput, AFolderGoneWhileTheListerWalksListsNothingAndTheNextRunListsAgain)
{
    scratch.Write ("Banks/Piano.sfz", "<group> group_label=Soft\n<region> sample=s.wav\n");
    host.settings = { { "samplebanks", scratch.Path ("Banks") } };
    // Declared before the lister so that it is destroyed after it; the thread waits on this event.
    juce::WaitableEvent gate;
    DiscoverResourcesThread lister;
    ASSERT_NO_FATAL_FAILURE (StartHeld (lister, gate));
    // The lister is busy but still held before its walk, so the folder is there when it starts and
    // gone when it looks.
    scratch.root.getChildFile ("Banks").deleteRecursively();
    gate.signal();
    // The static pointer must not outlive this local event. The event also resets itself after one
    // wait, so the RunLister call below would be held if the pointer stayed set.
    DiscoverResourcesThread::StartGate() = nullptr;
    ASSERT_TRUE (lister.waitForThreadToExit (60000));
    EXPECT_TRUE (Names (ResourceKind::sampleBanks).isEmpty());

    auto page = std::make_unique<HeaderPluginSelectorView> (host, pages, &chain, 1);
    ASSERT_TRUE (Choose (*page, 0, "SAMPLER"));
    EXPECT_NE (IndexOf (page->Pane (1), "No samplebanks found. Set your samplebank folder in preferences."), -1);

    scratch.Write ("Banks/Piano.sfz", "<group> group_label=Soft\n<region> sample=s.wav\n");
    ASSERT_TRUE (RunLister (host));
    EXPECT_EQ (Names (ResourceKind::sampleBanks), juce::StringArray ("Piano.sfz"));
}

TEST_F (SelectorBadInput, HostileGroupLabelsBecomeRowsOfTextThatDrawAndLoadAsTheyStand)
{
    const std::string longLabel (20000, 'x');
    // Quotes, bytes that are not valid UTF-8, a label far wider than a pane, and one with a path
    // separator and a control character.
    const std::string labels[] = { "\"quoted\" and 'single'", std::string ("\xff\xfe\x80 bytes"), longLabel, "a/b:c\x01" };
    std::string text;
    for (const auto& l : labels)
        text += "<group> group_label=" + l + "\n<region> sample=s.wav\n";
    text += "<group> group_label=\n<region> sample=t.wav\n";
    const juce::File bank = scratch.root.getChildFile ("Banks/Hostile.sfz");
    bank.getParentDirectory().createDirectory();
    // Written as raw bytes: passing the text through a juce::String, as Scratch::Write does, would
    // not keep the invalid UTF-8.
    ASSERT_TRUE (bank.replaceWithData (text.data(), text.size()));
    host.settings = { { "samplebanks", scratch.Path ("Banks") } };
    ASSERT_TRUE (RunLister (host));

    CountingPage page (host, pages, &chain, 1);
    ASSERT_TRUE (Choose (page, 0, "SAMPLER"));
    ASSERT_TRUE (Choose (page, 1, "Hostile"));
    const auto& groups = page.Pane (2);
    ASSERT_EQ (groups.size(), 5u) << "one row per group, an empty label too";
    const std::string path = bank.getFullPathName().toStdString();
    // Covers the four labels in the array; the fifth group, with the empty label, is checked by
    // the row count and by drawing.
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (groups[i].text, labels[i]) << i;
        // A group's value is the bank's path, a slash and the label unchanged. For the last label
        // it ends in "Hostile.sfz/a/b:c" plus the control character, so the label cannot be found
        // by cutting at the last slash.
        EXPECT_EQ (groups[i].value, path + "/" + labels[i]);
    }
    Texture* row = page.GetCanvas()->CreateTexture (1);
    for (int i = 0; i < (int) groups.size(); ++i)
    {
        // Cleared before each draw so that the texture holds one row's content, which ContainsText
        // below relies on.
        row->GetList (0).Clear();
        EXPECT_TRUE (page.DrawItem (row, i, 2));
    }
    row->GetList (0).Clear();
    page.DrawItem (row, 0, 2);
    EXPECT_TRUE (row->ContainsText ("\"quoted\" and 'single'"));

    const Sprite pane = page.PaneSprite (window, 2);
    pointer.mx = (int) (pane.xx + pane.ww * 0.5f), pointer.my = (int) (pane.yy + pane.hh * 0.5f);
    EXPECT_TRUE (Frame (page)) << "a frame draws every group row";
    // Row 2 is the 20000-character label; the whole of it must reach the load.
    EXPECT_FALSE (page.ItemChosen (2, 2));
    ASSERT_EQ (host.loads.size(), 1u);
    EXPECT_EQ (host.loads[0].name, path + "/" + longLabel);
}

TEST_F (SelectorBadInput, AListerStillHeldTenSecondsAfterItsStopDropsItsWalkKeepsTheEarlierListAndIsWaitedFor)
{
    scratch.Write ("Old/Piano.sfz", "<group>\n");
    host.settings = { { "samplebanks", scratch.Path ("Old") } };
    ASSERT_TRUE (RunLister (host));
    ASSERT_EQ (Names (ResourceKind::sampleBanks), juce::StringArray ("Piano.sfz"));

    for (const char* name : { "New/a.sfz", "New/b.sfz", "New/c.sfz" })
        scratch.Write (name, "<group>\n");
    // Pointing the setting at a folder with three banks makes the outcomes distinct: one name
    // means the earlier list was kept, three mean the new walk was published.
    host.settings = { { "samplebanks", scratch.Path ("New") } };
    juce::WaitableEvent gate;
    DiscoverResourcesThread lister;
    ASSERT_NO_FATAL_FAILURE (StartHeld (lister, gate));

    std::atomic<bool> stopped { false };
    // Stop blocks until the walk has dropped out, and the walk waits for the gate, so Stop runs on
    // its own thread while this one stays free to signal.
    std::thread owner ([&] {
        lister.Stop();
        stopped = true;
    });
    // The stop wait is ten seconds; the bound only keeps a broken run finite.
    for (int i = 0; i < 12000 && ! lister.IsAbandoned(); ++i)
        juce::Thread::sleep (5);
    // Non-fatal checks up to the join: returning early with the thread still joinable would end
    // the whole test program.
    EXPECT_TRUE (lister.IsAbandoned());
    EXPECT_FALSE (stopped) << "the owner waits for the walk to drop out, it does not kill the thread";
    gate.signal();
    owner.join();
    DiscoverResourcesThread::StartGate() = nullptr;
    EXPECT_FALSE (lister.isThreadRunning());
    EXPECT_FALSE (lister.IsBusy());
    EXPECT_EQ (Names (ResourceKind::sampleBanks), juce::StringArray ("Piano.sfz")) << "the dropped walk kept the earlier list";

    ASSERT_TRUE (RunLister (host));
    EXPECT_EQ (Names (ResourceKind::sampleBanks).size(), 3) << "a later run lists the folder";
}
} // namespace selector_bad_input_test
