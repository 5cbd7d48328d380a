// The page stack of the editor's render loop over the real processor: the first page, the frame
// cycle of opening, closing and the layer check, key routing, pointer rolling and key forgetting.
#include "FirstRunFolders.h"
#include "TestPages.h"
#include "support/FrameDriver.h"
#include "ui/rack/Rack.h"

#include "render/EditorPointerInput.h"
#include "ui/PreferencesView.h"

#include <gtest/gtest.h>

namespace
{
    // Drives the editor's render loop frame by frame and checks how pages enter and leave its
    // stack and what keys and pointer state they receive. Tests queue events or page openings on
    // the driver, run a frame, then read the stack, the shared release log or the records kept by
    // the pages. An opened page joins the stack in the next frame and is first updated and drawn
    // in the one after, so the number of frames between steps matters. PageStack starts with the
    // agreement accepted, which makes the rack the first page.
    struct PageStack : ::testing::Test
    {
        // Audio runs, so the rack opens no audio-health page of its own.
        void SetUp() override
        {
            // The driver member already exists when SetUp runs, so the acceptance has to be in
            // place before the first Frame, which chooses the first page.
            AcceptAgreement();
            driver.FeedAudio (true);
        }

        std::vector<std::string> log;  // outlives the pages
        // Members are destroyed in reverse order, so the driver has to stand after the log that
        // its pages write to.
        FrameDriver driver;

        TestPage* Open (const char* name, int layer)
        {
            // The page is never deleted here: the stack releases it, so the returned pointer is
            // good only while the page is still open.
            auto* page = new TestPage (driver.main.GetHostAPI(), name, layer, log);
            driver.main.OpenView (page);
            return page;
        }
        // The rack gives way to a base and an overlay of the test's own.
        void TwoPages (TestPage*& base, TestPage*& overlay)
        {
            // One frame puts the rack on the stack and the second draws it. Opening A on layer 0
            // then replaces the rack and B on layer 1 goes above A, which leaves two pages, not
            // three.
            driver.Frames (2);
            base = Open ("A", 0);
            overlay = Open ("B", 1);
            driver.Frame();
            // ASSERT_EQ returns from the function it stands in and so needs a void one, which is
            // why the pages come back through reference parameters.
            ASSERT_EQ (driver.Stack(), 2u);
        }
    };

    // Keeps the pointer record of every frame it runs.
    struct PointerLogPage : View
    {
        explicit PointerLogPage (ModuleAPI& host) : View (host, 0) {}
        bool Update (const Sprite&, MouseState& pointer, std::vector<KeyEvent>&) override
        {
            // Stores a copy, so the loop's later changes to the pointer state leave earlier
            // entries alone and the index in seen is the frame number.
            seen.push_back (pointer);
            return true;
        }
        std::vector<MouseState> seen;
    };
}

TEST (FirstPage, TheAgreementComesFirstUntilItIsAcceptedAndNothingIsDrawnInTheFirstFrame)
{
    for (bool accepted : { false, true })
    {
        SCOPED_TRACE (accepted);
        accepted ? AcceptAgreement() : ForgetFirstRun();
        FrameDriver driver;
        // The first frame only pushes the page; it shows up among the drawn pages from the second
        // frame on.
        driver.Frame();
        EXPECT_TRUE (driver.pages.empty());
        ASSERT_EQ (driver.Stack(), 1u);
        driver.Frame();
        ASSERT_EQ (driver.pages.size(), 1u);
        EXPECT_EQ (dynamic_cast<EULAView*> (driver.pages[0].view) != nullptr, ! accepted);
        EXPECT_EQ (dynamic_cast<Rack*> (driver.pages[0].view) != nullptr, accepted);
        EXPECT_EQ (driver.pages[0].layer, 0);
        // The factory groups are expected on disk exactly when the agreement is the first page.
        for (const char* group : { "Guitars", "Keys", "Synths" })
            EXPECT_EQ (FactoryFolder (driver.processor.GetInterface()).getChildFile (group).isDirectory(), ! accepted) << group;
    }
}

TEST (FirstPage, AResizeReleasesEveryPageAndTheUnacceptedAgreementReturnsUnpackedAgain)
{
    ForgetFirstRun();
    FrameDriver driver;
    driver.Frames (2);
    View* first = driver.Top();
    ASSERT_NE (dynamic_cast<EULAView*> (first), nullptr);
    // With the folder gone, finding Guitars again below proves that the second agreement page
    // unpacked it.
    FactoryFolder (driver.processor.GetInterface()).deleteRecursively();

    // The resize frame drops the old pages and pushes a new first page, but draws nothing, hence
    // an empty page list beside a stack of one.
    driver.Frame (true);
    EXPECT_TRUE (driver.pages.empty());
    ASSERT_EQ (driver.Stack(), 1u);
    EXPECT_NE (dynamic_cast<EULAView*> (driver.Top()), nullptr);
    EXPECT_TRUE (FactoryFolder (driver.processor.GetInterface()).getChildFile ("Guitars").isDirectory());
}

TEST_F (PageStack, PlainEscapeClosesTheTopPageAndEscapeWithControlDoesNot)
{
    for (int modifiers : { 0, 2 })
    {
        SCOPED_TRACE (modifiers);
        TestPage *base, *overlay;
        TwoPages (base, overlay);
        driver.Key (KeyEvent::escapeKey, modifiers, 27);
        driver.Frame();
        ASSERT_EQ (driver.Stack(), modifiers == 0 ? 1u : 2u);
        EXPECT_EQ (driver.Top(), modifiers == 0 ? (View*) base : (View*) overlay);
        // Empties the stack so that the second pass can build its two pages again in the same
        // driver.
        driver.main.CloseAllViews();
        driver.Frame();
    }
}

TEST_F (PageStack, OnlyTheTopPageGetsKeysAndAnOverlayMutesThePointerOfTheBase)
{
    TestPage *base, *overlay;
    TwoPages (base, overlay);
    // Both keys are queued before a single frame and arrive in it together, so the overlay counts
    // 2. The base is still updated in that frame, but with no keys and a muted pointer.
    driver.Key ('Q', 0, 'q');
    driver.Key ('W', 0, 'w');
    driver.ClickAt (10, 10);
    driver.Frame();
    EXPECT_EQ (overlay->seenKeys.back(), 2);
    EXPECT_EQ (base->seenKeys.back(), 0);
    EXPECT_EQ (overlay->seenMute.back(), 0);
    EXPECT_EQ (base->seenMute.back(), 1);
}

TEST_F (PageStack, AThirdPageReleasesTheOverlayAndKeepsTheBase)
{
    TestPage *base, *overlay;
    TwoPages (base, overlay);
    // This page has the overlay's layer, so it takes B's place and the base below stays.
    TestPage* third = Open ("C", 1);
    driver.Frame();
    ASSERT_EQ (driver.Stack(), 2u);
    EXPECT_EQ (driver.main.GetView (0), base);
    EXPECT_EQ (driver.main.GetView (1), third);
    // A replaced page is released without being closed first; the failed layer check in the next
    // test logs both "close B" and "release B".
    EXPECT_EQ (log, std::vector<std::string> { "release B" });
}

TEST_F (PageStack, ALoneOverlayFailsTheLayerCheckAndTheStackIsRebuiltFromTheFirstPage)
{
    driver.Frames (2);
    Open ("B", 1);
    driver.Key (KeyEvent::escapeKey, 0, 27);  // the base page closes in the frame the overlay is pushed
    driver.Frame();
    ASSERT_EQ (driver.Stack(), 1u);
    EXPECT_EQ (driver.Top()->GetLayer(), 1);

    // The bottom page has to be on layer 0. B is alone on layer 1, so this frame closes and
    // releases it and draws nothing; the frame after pushes the rack.
    driver.Frame();
    EXPECT_TRUE (driver.pages.empty());
    EXPECT_EQ (log, (std::vector<std::string> { "close B", "release B" }));
    driver.Frame();
    ASSERT_EQ (driver.Stack(), 1u);
    EXPECT_NE (dynamic_cast<Rack*> (driver.Top()), nullptr);
}

TEST_F (PageStack, PointerEventsReachThePagesOnceAndADragReleaseFoldsTheOffsetIntoThePosition)
{
    driver.Frames (2);
    auto* page = new PointerLogPage (driver.main.GetHostAPI());
    driver.main.CloseAllViews();
    driver.main.OpenView (page);
    // This frame puts the page on the stack without updating it, so the nine frames below give
    // exactly nine records.
    driver.Frame();
    ASSERT_EQ (driver.Top(), page);

    driver.MoveTo (10, 20);
    driver.Press();
    driver.Frame();  // 0: pressed
    driver.Frame();  // 1: held
    driver.Release();
    driver.Frame();  // 2: click
    driver.Frame();  // 3: nothing
    driver.Press();
    driver.DragBy (5, 7);
    driver.Frame();  // 4: drag starts
    // Offsets count from the press and do not add up: after 5 and then 8, dx is 8, not 13, and ddx
    // is the change since the last frame, 8 - 5 = 3.
    driver.DragBy (8, 7);
    driver.Frame();  // 5: drag moves
    driver.Release();
    driver.Frame();  // 6: drag release
    driver.Wheel (1.0f);
    driver.Frame();  // 7: wheel
    driver.Frame();  // 8: after

    const auto& s = page->seen;
    ASSERT_EQ (s.size(), 9u);
    // One-frame flags are set in a single row each. timeHeld counts frames since the press (0, 1,
    // 2 at the click) but stays 0 during a drag. The position keeps its press value of 10 through
    // the release frame, where dragging is still set, and becomes 10 + 8 = 18 in the next. The
    // wheel step shows as wy in its own frame and as lastwy in the one after.
    struct Row
    {
        int frame, justPressed, click, dragRelease, dragging, mx, dx;
        float ddx, wy, lastwy;
        int timeHeld;
    } rows[] = {
        { 0, 1, 0, 0, 0, 10, 0, 0, 0, 0, 0 },  { 1, 0, 0, 0, 0, 10, 0, 0, 0, 0, 1 },
        { 2, 0, 1, 0, 0, 10, 0, 0, 0, 0, 2 },  { 3, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0 },
        { 4, 1, 0, 0, 1, 10, 5, 0, 0, 0, 0 },  { 5, 0, 0, 0, 1, 10, 8, 3, 0, 0, 0 },
        { 6, 0, 0, 1, 1, 10, 8, 0, 0, 0, 0 },  { 7, 0, 0, 0, 0, 18, 0, 0, 1, 0, 0 },
        { 8, 0, 0, 0, 0, 18, 0, 0, 0, 1, 0 },
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE (r.frame);
        const MouseState& m = s[(size_t) r.frame];
        EXPECT_EQ (m.justPressed, r.justPressed);
        EXPECT_EQ (m.click, r.click);
        EXPECT_EQ (m.dragRelease, r.dragRelease);
        EXPECT_EQ (m.dragging, r.dragging);
        EXPECT_EQ (m.mx, r.mx);
        EXPECT_EQ (m.dx, r.dx);
        EXPECT_FLOAT_EQ (m.ddx, r.ddx);
        EXPECT_FLOAT_EQ (m.wy, r.wy);
        EXPECT_FLOAT_EQ (m.lastwy, r.lastwy);
        EXPECT_EQ (m.timeHeld, r.timeHeld);
    }
    // The vertical offset is folded in the same way: 20 + 7 = 27.
    EXPECT_EQ (s[7].my, 27);
}

// On a slow machine several window events come between two frames. Through the editor root's
// mouse handlers: a right drag's release, then a move and a click elsewhere; then a double click.
// Each release reaches the pages in a frame of its own, and the click where it was made.
TEST_F (PageStack, EventsAfterAReleaseBetweenTwoFramesWaitForTheNextFrameAndKeepTheirPlace)
{
    driver.Frames (2);
    auto* page = new PointerLogPage (driver.main.GetHostAPI());
    driver.main.CloseAllViews();
    driver.main.OpenView (page);
    driver.Frame();
    ASSERT_EQ (driver.Top(), page);
    MainComponent& loop = driver.main;

    EditorPointerInput::Move (loop, 1.0f, 200.0f, 450.0f);
    EditorPointerInput::Down (loop, true);
    driver.Frame();
    EditorPointerInput::Drag (loop, 1.0f, true, 700.0f, 0.0f);
    driver.Frame();
    // Drops the records of the press and the drag, so that index 0 is the frame of the release.
    page->seen.clear();

    // Four events come before one frame. The release takes frame 0 alone, still at 200, 450 with
    // its offset of 700; the move and the click wait for frame 1.
    EditorPointerInput::Up (loop, true, true);
    EditorPointerInput::Move (loop, 1.0f, 576.0f, 45.0f);
    EditorPointerInput::Down (loop, false);
    EditorPointerInput::Up (loop, false, false);
    driver.Frame();  // 0: the drag's release
    driver.Frame();  // 1: the click at the patch display
    driver.Frame();  // 2: nothing
    // A press and its release fit into one frame, but the second pair must not merge with the
    // first: frames 3 and 4 each show justPressed and click.
    for (int i = 0; i < 2; ++i)
    {
        EditorPointerInput::Down (loop, false);
        EditorPointerInput::Up (loop, false, false);
    }
    driver.Frame();  // 3: the first click
    driver.Frame();  // 4: the second
    driver.Frame();  // 5: nothing

    const auto& s = page->seen;
    ASSERT_EQ (s.size(), 6u);
    // Row 1 is at 576, not at 200 + 700 = 900, because the move made after the release overrides
    // the folded drag offset.
    struct Row
    {
        int frame, justPressed, click, dragRelease, dragging, rightDown, mx, my, dx;
    } rows[] = {
        { 0, 0, 0, 1, 1, 0, 200, 450, 700 }, { 1, 1, 1, 0, 0, 0, 576, 45, 0 }, { 2, 0, 0, 0, 0, 0, 576, 45, 0 },
        { 3, 1, 1, 0, 0, 0, 576, 45, 0 },    { 4, 1, 1, 0, 0, 0, 576, 45, 0 }, { 5, 0, 0, 0, 0, 0, 576, 45, 0 },
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE (r.frame);
        const MouseState& m = s[(size_t) r.frame];
        EXPECT_EQ (m.justPressed, r.justPressed);
        EXPECT_EQ (m.click, r.click);
        EXPECT_EQ (m.dragRelease, r.dragRelease);
        EXPECT_EQ (m.dragging, r.dragging);
        EXPECT_EQ (m.rightDown, r.rightDown);
        EXPECT_EQ (m.mx, r.mx);
        EXPECT_EQ (m.my, r.my);
        EXPECT_EQ (m.dx, r.dx);
    }
}

TEST (MainComponentKeys, ForgetKeyMatchesOnlyTheLastKeyPressOnce)
{
    AcceptAgreement();
    FrameDriver driver;
    // Code and modifiers must be equal. The text must be equal too unless one side has none (0),
    // and an empty event matches nothing, not even an equal one.
    struct Case
    {
        const char* name;
        KeyEvent pressed, forgotten;
        bool matches;
    } cases[] = {
        { "same key", { 'A', 0, 'a' }, { 'A', 0, 'a' }, true },
        { "no text on one side", { 'A', 0, 'a' }, { 'A', 0, 0 }, true },
        { "other text", { 'A', 0, 'a' }, { 'A', 0, 'b' }, false },
        { "other modifiers", { 'A', 0, 'a' }, { 'A', 2, 'a' }, false },
        { "other code", { 'A', 0, 'a' }, { 'B', 0, 'a' }, false },
        { "empty event", { 0, 0, 0 }, { 0, 0, 0 }, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_TRUE (driver.main.KeyPressed (c.pressed));
        EXPECT_EQ (driver.main.ForgetKey (c.forgotten), c.matches);
        EXPECT_FALSE (driver.main.ForgetKey (c.forgotten));  // a match clears the record
        // The cases that do not match leave their key press recorded; this clears it before the
        // next case.
        driver.main.ForgetKey (c.pressed);
    }
}

TEST (MainComponentKeys, WithoutASpriteServerTheForwardedQueriesAnswerTheirDefaults)
{
    AcceptAgreement();
    FrameDriver driver;
    int a = 0, b = 0, c = 0;
    EXPECT_FLOAT_EQ (driver.main.GetScale(), 1.0f);
    EXPECT_FALSE (driver.main.GetLayerFlag (0));
    EXPECT_FALSE (driver.main.HasRendered());
    EXPECT_FALSE (driver.main.GetStats (a, b, c));
    EXPECT_FALSE (driver.main.ScreenshotRequest());
    // The settings menu is built; the page stays unopened.
    View* menu = driver.main.OpenViewOfKind (1, 0);
    EXPECT_NE (dynamic_cast<PreferencesView*> (menu), nullptr);
    // The menu was returned without joining the stack, so the test has to release it. The check is
    // needed because the EXPECT above does not stop the test on null.
    if (menu != nullptr)
        menu->Release();
    EXPECT_EQ (driver.main.OpenViewOfKind (3, 5), nullptr);
    EXPECT_EQ (driver.main.colours[5], CanvasColor (0.7f, 0.5f, 0.4f, 1.0f));
    EXPECT_EQ (driver.main.colours[11], Color (0xff2e8b57));

    // The audio settings open on the message thread, and only where the shell said how.
    driver.main.OpenAudioSettings();
    // The call above had no opener and must leave nothing behind; if it had queued an opening, the
    // count after the pump would be 2.
    int opened = 0;
    MainComponent::SetAudioSettingsOpener ([&] { ++opened; });
    driver.main.OpenAudioSettings();
    EXPECT_EQ (opened, 0);
    // The request only queues the opener, so the count stays 0 until the message loop runs here.
    FrameDriver::Pump (20);
    EXPECT_EQ (opened, 1);
    // The opener is set on the class, not on this driver, and it refers to the local counter, so
    // it must be removed before the test returns.
    MainComponent::SetAudioSettingsOpener ({});
}
