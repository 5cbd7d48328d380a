// The chain view: the player lock, rebuilds on a patch change, rows and header, the band geometry,
// horizontal range, module drag and drop on the live tree, cable drags and the cable ropes.
#include "RackFixture.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "render/MouseState.h"
#include "ui/rack/CableWidgets.h"
#include "ui/rack/ModulesView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
    // The share of a band's height that a module's cell fills. Tests multiply by it to get the
    // cell and divide by it to get the band back.
    constexpr float cellScale = 0.985f;  // the default style is not dark

    // The view is made by Build and not with the fixture, so a test can fill the rack first and
    // can replace the view for each of its cases.
    struct ChainView : ::testing::Test
    {
        RackFixture rack;
        RackHostAPI& host = rack.host;
        std::unique_ptr<ModulesView> view;

        // Sets all three patch values before making the view, so nothing a former case changed in
        // them carries over. The widgets and the top panel's position live in rack.pages and do
        // survive a rebuild. The defaults give one row with a header.
        void Build (const std::string& name = "Song", int rows = 1, int serial = 7)
        {
            host.patch.currentPatchPath = name;
            host.patch.rackRows = rows;
            host.patch.patchSerial = serial;
            view = std::make_unique<ModulesView> (host, rack.pages, false, 0.85f);
        }
        bool Frame (std::vector<KeyEvent> keys = {}) { return rack.Frame (*view, std::move (keys)); }
        const std::vector<Sprite>& Drawn() { return view->GetDrawList(); }

        // A widget's centre in window pixels, in the cell its page was last run in.
        FloatPoint CentreOf (int slot, int parameter)
        {
            // Needs a frame to have run since the last change of layout or scroll position,
            // because the cell is the one the page was last given.
            for (const auto& w : rack.pages.widgets[slot])
                if (w.parameter == parameter)
                {
                    const Sprite s = MakePlainSprite (rack.CellOf (slot), w.where);
                    return { s.xx + s.ww / 2, s.yy + s.hh / 2 };
                }
            // The failure is recorded without stopping the test, so the caller goes on with the
            // window's origin.
            ADD_FAILURE() << "no widget " << slot << "/" << parameter;
            return {};
        }
        // Replaces the whole pointer record, so buttons, wheel and drag offsets of the previous
        // frame are gone. Set such fields after this call, not before it. The position is cut to
        // whole pixels.
        void Hover (FloatPoint at)
        {
            rack.pointer = {};
            rack.pointer.mx = (int) at.x, rack.pointer.my = (int) at.y;
        }
        // A left-button drag from one point to another, released in the second frame.
        void DragFromTo (FloatPoint from, FloatPoint to)
        {
            // The first frame presses on the source with no offset, the second carries the offset
            // and the release, and the third runs with an empty pointer so that the next drag
            // starts from rest. The pointer position stays at the start throughout.
            Hover (from);
            rack.pointer.dragging = 1;
            Frame();
            rack.pointer.dragging = 1;
            // Each end is cut to a whole pixel before subtracting, so start plus offset hits the
            // target's pixel. From 10.7 to 20.2 this gives 20 - 10 = 10 and lands on 20; cutting
            // the difference of 9.5 to 9 would land on 19.
            rack.pointer.dx = (int) to.x - (int) from.x, rack.pointer.dy = (int) to.y - (int) from.y;
            rack.pointer.dragRelease = 1;
            Frame();
            rack.pointer = {};
            Frame();
        }
        // The content width in units, read back from the centred scroller's limits.
        float ContentUnits()
        {
            // Holds only while the chain is centred, when low is half of the free share of the
            // width. With a frame 1000 wide and a band 400 tall, low = 0.2815 leaves 0.437 of the
            // width to the content, and 0.437 * 1000 * 1.167 / 400 is about 1.275 units.
            const Sprite cell = rack.CellOf (1);
            const float bandHeight = cell.hh / cellScale;
            const double spare = view->GetHorizontalScroller().low * 2.0;
            return (float) ((1.0 - spare) * RackHostAPI::width * 1.167 / bandHeight);
        }
    };

    // One module in one chain, enough for the view to place a cell and commit a frame.
    void OneModuleRack (RackHostAPI& host)
    {
        host.Place (1, "A");
        host.AddChain ({ 1 });
    }
}

TEST_F (ChainView, ABusyPlayerLockDrawsNothingAndTheFrameStillCounts)
{
    OneModuleRack (host);
    Build();
    // held tells the test that the lock is taken, and done tells the thread to let it go; the
    // frame under test runs between the two.
    std::atomic<bool> held { false }, done { false };
    // The lock is held by a second thread because a JUCE critical section is re-entrant: held by
    // the test's own thread, it would simply be entered again by the frame.
    std::thread other ([&] {
        const juce::ScopedLock hold (host.lock);
        held = true;
        while (! done)
            std::this_thread::yield();
    });
    // Without this wait the frame could run before the lock is taken and would then draw.
    while (! held)
        std::this_thread::yield();
    EXPECT_TRUE (Frame());
    EXPECT_TRUE (Drawn().empty());
    // The frame gives up before it asks for a page or commits anything, yet returns true, so a
    // busy lock does not close the view.
    EXPECT_EQ (rack.pages.requests, 0);
    EXPECT_EQ (host.commits, 0);
    // Must come before the join, or the thread would spin for ever and the join never return.
    done = true;
    other.join();

    // The same view draws as soon as the lock is free, and only this frame is committed.
    EXPECT_TRUE (Frame());
    EXPECT_FALSE (Drawn().empty());
    EXPECT_EQ (host.commits, 1);
    // The lock is free again once the frame is over.
    std::thread after ([&] { EXPECT_TRUE (host.lock.tryEnter()); host.lock.exit(); });
    after.join();
}

TEST_F (ChainView, ANewNameSerialOrRowCountClosesTheView)
{
    OneModuleRack (host);
    struct Case
    {
        const char* what;
        std::function<void (CurrentPatch&)> change;
        // What the frame after the change returns.
        bool stays;
    };
    const Case cases[] = {
        { "unchanged", [] (CurrentPatch&) {}, true },
        { "name", [] (CurrentPatch& p) { p.currentPatchPath = "Other"; }, false },
        { "serial", [] (CurrentPatch& p) { ++p.patchSerial; }, false },
        { "rows", [] (CurrentPatch& p) { p.rackRows = 3; }, false },
    };
    for (const Case& c : cases)
    {
        // Also puts the name, row count and serial back, so each case changes exactly one value.
        Build();
        // The view learns the patch in its first locked frame, not when it is made.
        host.patch.currentPatchPath = "Song 2";
        // The name already differs from the one the view was built with, and the view still stays
        // open.
        EXPECT_TRUE (Frame()) << c.what;
        // The change falls between two frames of one view, so the second frame compares it with
        // what the first one learned.
        c.change (host.patch);
        EXPECT_EQ (Frame(), c.stays) << c.what;
    }
}

TEST_F (ChainView, MiniPatchesTakeOneRowAndMiniAndTheIntroductionNoHeader)
{
    OneModuleRack (host);
    struct Case
    {
        const char* name;
        int rows;
        // The row count the view really uses: a mini patch saved with 3 rows gets 1, and a count
        // of 0 is raised to 1.
        int rowsNow;
        bool header;
    };
    // Containing the letters MINI is not enough: MINI SONG and SONG MINIS keep their header, while
    // STRANDEL MINI loses it and falls from 3 rows to 1.
    const Case cases[] = {
        { "STRANDEL MINI", 3, 1, false },
        { "MINI SONG", 1, 1, true },
        { "SONG MINIS", 1, 1, true },
        { "INTRODUCTION", 3, 3, false },
        { "Song", 0, 1, true },
        { "Song", 3, 3, true },
    };
    for (const Case& c : cases)
    {
        Build (c.name, c.rows);
        Frame();
        // The margins above and below the rows add up to half a band. One row gives 1 / 1.5 of a
        // 600 pixel frame, which is a band of 400 and a cell of 394.
        const float a = 1.0f / ((float) c.rowsNow + 0.5f);
        EXPECT_NEAR (rack.CellOf (1).hh, a * RackHostAPI::height * cellScale, 1e-3) << c.name;
        // One unit-wide module: 0.85, plus 0.85 / 6 per chain level and once more for the view.
        const float expected = 0.85f + (c.header ? 3.0f * 0.85f / 6.0f : 0.0f);
        // The header adds 3 * 0.85 / 6 = 0.425, so the single module measures 1.275 units with it
        // and 0.85 without.
        EXPECT_NEAR (ContentUnits(), expected, 1e-3) << c.name;
    }
}

TEST_F (ChainView, TheBandFollowsTheRowCountAndThePanel)
{
    OneModuleRack (host);
    struct Case
    {
        int rows;
        // Shares of the frame's height: one band, the margin above the rows and the margin below
        // them. y0 + rows * a + f is 1 in each case, as in (0.2 + 3 + 0.3) / 3.5 for three rows.
        // With four and six rows both margins are a whole band.
        float a, y0, f;
    };
    const Case cases[] = {
        { 1, 1 / 1.5f, 0.2f / 1.5f, 0.3f / 1.5f }, { 2, 1 / 2.5f, 0.2f / 2.5f, 0.3f / 2.5f },
        { 3, 1 / 3.5f, 0.2f / 3.5f, 0.3f / 3.5f }, { 4, 1 / 6.0f, 1 / 6.0f, 1 / 6.0f },
        { 6, 1 / 8.0f, 1 / 8.0f, 1 / 8.0f },
    };
    for (const Case& c : cases)
        for (double panel : { 0.0, 1.0 })
        {
            // The panel belongs to the pages and not to the view, so its position can be set
            // before the view exists.
            rack.pages.GetTopPanel().SetPosition (panel);
            Build ("Song", c.rows);
            Frame();
            const Sprite cell = rack.CellOf (1);
            // An open panel pushes the rows down by all of the frame but f. For one row the band's
            // top goes from 80 pixels when closed to (0.8 + 0.1333) * 600 = 560 when open.
            const float bandTop = ((float) panel * (1 - c.f) + c.y0) * RackHostAPI::height;
            const float bandHeight = c.a * RackHostAPI::height;
            // Centres are compared because the cell is slightly smaller than its band and sits in
            // the middle of it.
            EXPECT_NEAR (cell.yy + cell.hh / 2, bandTop + bandHeight / 2, 1e-2) << c.rows << " rows, panel " << panel;
            EXPECT_NEAR (cell.hh, bandHeight * cellScale, 1e-2) << c.rows << " rows, panel " << panel;
        }
    rack.pages.GetTopPanel().SetPosition (0.0);
}

TEST_F (ChainView, NarrowChainsAreCentredAndWideOnesScrollFromTheLeftEdgeToTheRight)
{
    OneModuleRack (host);
    Build();
    Frame();
    // A reference, so every later check reads the scroller as the latest frame left it.
    const auto& scroller = view->GetHorizontalScroller();
    EXPECT_GT (scroller.low, 0.0);
    // Equal limits leave no range at all, which is what keeps a narrow chain in the middle
    // whatever the wheel does.
    EXPECT_EQ (scroller.low, scroller.high);
    for (float wheel : { -3.0f, 3.0f })
    {
        Hover (rack.CellOf (1).RelativePoint (0.5f, 0.5f));
        rack.pointer.wx = wheel;
        Frame();
        Frame();
        EXPECT_EQ (scroller.position, scroller.low) << wheel;
    }

    // The chain is replaced under the running view, without a new Build: one frame has to pick up
    // the new width and change the limits.
    host.layout.ClearChildren();
    for (int slot = 1; slot <= 12; ++slot)
        host.Place (slot, "M", 4.0f);
    host.AddChain ({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 });
    Frame();
    // A wide chain scrolls between a negative low and 0, and 0, its left edge, is where it comes
    // to rest after the change.
    EXPECT_LT (scroller.low, 0.0);
    EXPECT_EQ (scroller.high, 0.0);
    EXPECT_EQ (scroller.position, 0.0);
    const float firstX = rack.CellOf (1).xx;
    for (float wheel : { -30.0f, 30.0f })
    {
        // Large steps repeated over three frames, followed by one frame more, so the position must
        // stop exactly on the limit.
        for (int i = 0; i < 3; ++i)
        {
            // A fixed x, since the first cell can scroll out of the frame; only its height on the
            // screen is still of use.
            Hover ({ 500.0f, rack.CellOf (1).yy + 5.0f });
            rack.pointer.wx = wheel;
            Frame();
        }
        Frame();
        EXPECT_EQ (scroller.position, wheel < 0 ? scroller.low : scroller.high) << wheel;
        if (wheel < 0)
        {
            // The position is a fraction of the frame's width, so at low the first cell has moved
            // left by width * |low| pixels.
            EXPECT_NEAR (rack.CellOf (1).xx, firstX + RackHostAPI::width * (float) scroller.low, 1e-2);
        }
    }
}

TEST_F (ChainView, AModuleDroppedOnAPositionMovesAndOneReleasedAfterLeavingIsRemoved)
{
    host.Place (1, "Chain");
    host.Place (2, "A");
    const int dragged = host.Place (9, "Dragged");
    // The -1 gives the chain a third child, which is why the first case still counts 3 children
    // with nothing appended.
    host.AddChain ({ 1, 2, -1 });
    host.AddChain ({ 9 });
    // These are drop positions, kind 8, whose parameter is the child index they stand for: 1
    // exists, 5 lies past the three children and 100 lies outside the chain table.
    rack.pages.widgets[1] = { { 1, 8, { 0.0f, 0.0f, 0.2f, 0.2f } }, { 5, 8, { 0.3f, 0.0f, 0.2f, 0.2f } },
                              { 100, 8, { 0.6f, 0.0f, 0.2f, 0.2f } } };
    Build();
    Frame();
    host.draggedId = dragged;
    host.draggedSprite = MakePlainSprite (rack.window, 0.0f, 0.0f, 0.05f, 0.05f);
    // The texture of the dragged module's own page, by which the sprite is recognised in the draw
    // list below.
    host.draggedSprite.texture = rack.PageOf (9).face;
    // Above the band, which begins at y 80 with one row, so the drag starts on none of the chain's
    // widgets.
    const FloatPoint start { 5.0f, 5.0f };
    // The offset is always measured from start and not from the previous call, so calls can follow
    // each other in any order within one drag.
    auto dragTo = [&] (FloatPoint to) {
        Hover (start);
        rack.pointer.dragging = 1;
        rack.pointer.dx = (int) (to.x - start.x), rack.pointer.dy = (int) (to.y - start.y);
        Frame();
    };
    // A frame without the dragging flag is what the view takes as the release.
    auto release = [&] {
        rack.pointer = {};
        Frame();
    };
    // The node of the live tree itself, so children appended by a drop show up in its count.
    RackLayoutNode& chain = *host.layout.GetChild (0);

    struct Case
    {
        const char* what;
        std::vector<int> over;  // drop positions (parameters) hovered in turn; -1 elsewhere
        int moves;
        // The chain's size after the case. The cases share one chain and must run in this order:
        // the drop on position 5 makes it 6 long, and the later ones expect it to stay so.
        int children;
    };
    const Case cases[] = {
        { "dropped on position 1", { -1, 1 }, 1, 3 },
        { "dropped past the end: positions are appended", { 5 }, 1, 6 },
        { "left the positions: removed", { 1, -1 }, 1, 6 },
        { "never over a position: nothing", { -1, -1 }, 0, 6 },
        { "a position outside the chain table is none", { 100 }, 0, 6 },
    };
    for (const Case& c : cases)
    {
        host.moves.clear();
        for (int position : c.over)
        {
            // Near the bottom right corner, well below the band's end at y 480, so no position is
            // under the pointer.
            if (position < 0)
                dragTo ({ 900.0f, 590.0f });
            else
                dragTo (CentreOf (1, position));
            // Position 100 is left out, as it counts as no position and the module is not expected
            // to be lit there.
            if (position >= 0 && position < 100)
            {
                // The dragged module is drawn lit, on top, with its corner on the position's.
                const Sprite& top = Drawn().back();
                EXPECT_EQ (top.texture, host.draggedSprite.texture) << c.what;
                EXPECT_EQ (top.meter, 1.0f) << c.what;
            }
        }
        EXPECT_TRUE (host.moves.empty()) << c.what << ": nothing moves while dragging";
        release();
        ASSERT_EQ ((int) host.moves.size(), c.moves) << c.what;
        EXPECT_EQ (chain.GetNumChildren(), c.children) << c.what;
        if (c.moves == 0)
            continue;
        EXPECT_EQ (host.moves[0].host, dragged) << c.what;
        EXPECT_EQ (host.moves[0].check, ModuleAPI::movePluginCheck) << c.what;
        // The last place hovered decides. After { 1, -1 } the module was over a position and left
        // it, which gives a move with a null target; { -1, -1 } never touched one and gives no
        // move.
        const bool removed = c.over.back() < 0;
        EXPECT_EQ (host.moves[0].target, removed ? nullptr : chain.GetChild (c.over.back())) << c.what;
        // A second idle frame must not repeat the move, so the finished drag has to be forgotten.
        release();
        EXPECT_EQ ((int) host.moves.size(), c.moves) << c.what << ": a release moves once";
    }

    // The chain left the live tree between hovering and the release: nothing is moved.
    host.moves.clear();
    dragTo (CentreOf (1, 1));
    // Child 0 stands for the module whose page carries the drop positions. With its value at 0 the
    // tree no longer leads to that module, though the position was valid when hovered.
    chain.GetChild (0)->SetValue (0);
    release();
    EXPECT_TRUE (host.moves.empty());
}

TEST_F (ChainView, CablesConnectOnlyFittingKindsAndNeverOntoTheirSource)
{
    host.Place (1, "A");
    host.Place (2, "B");
    host.AddChain ({ 1, 2 });
    // Each record is a parameter, its kind and its place in the cell. The kind alone decides what
    // fits, so the two modules carry different ones.
    rack.pages.widgets[1] = { { 0, 0, { 0.0f, 0.0f, 0.2f, 0.2f } }, { 1, 2, { 0.3f, 0.0f, 0.2f, 0.2f } },
                              { 2, 4, { 0.6f, 0.0f, 0.2f, 0.2f } }, { 3, 5, { 0.0f, 0.5f, 0.2f, 0.2f } },
                              { 4, 7, { 0.3f, 0.5f, 0.2f, 0.2f } } };
    rack.pages.widgets[2] = { { 0, 1, { 0.0f, 0.0f, 0.2f, 0.2f } }, { 1, 0, { 0.3f, 0.0f, 0.2f, 0.2f } },
                              { 2, 3, { 0.6f, 0.0f, 0.2f, 0.2f } }, { 3, 6, { 0.0f, 0.5f, 0.2f, 0.2f } },
                              { 4, 7, { 0.3f, 0.5f, 0.2f, 0.2f } } };
    Build();
    Frame();
    struct Case
    {
        int fromSlot, fromParameter, toSlot, toParameter;
        bool connects;
    };
    // By kind, 0 goes onto 1, 2 and 4 onto 3, 5 onto 6, and 4 and 7 onto 7. Refused are 0 onto 0
    // or 6 and 5 onto 3. The case from 1/2 to 1/2 drops a cable on the widget it came from.
    const Case cases[] = {
        { 1, 0, 2, 0, true },  { 1, 0, 2, 1, false }, { 1, 0, 2, 3, false }, { 1, 1, 2, 2, true },
        { 1, 2, 2, 2, true },  { 1, 2, 1, 2, false }, { 1, 3, 2, 2, false }, { 1, 3, 2, 3, true },
        { 1, 4, 2, 4, true },  { 1, 2, 2, 4, true },  { 2, 1, 1, 0, false },
    };
    for (const Case& c : cases)
    {
        host.connections.clear();
        DragFromTo (CentreOf (c.fromSlot, c.fromParameter), CentreOf (c.toSlot, c.toParameter));
        const std::string what = std::to_string (c.fromSlot) + "/" + std::to_string (c.fromParameter) + " to "
                                 + std::to_string (c.toSlot) + "/" + std::to_string (c.toParameter);
        // Stops the test on a wrong count, because the checks below read the first connection.
        ASSERT_EQ (host.connections.size(), c.connects ? 1u : 0u) << what;
        if (c.connects)
        {
            EXPECT_EQ (host.connections[0].srcHost, c.fromSlot) << what;
            EXPECT_EQ (host.connections[0].srcParameter, c.fromParameter) << what;
            EXPECT_EQ (host.connections[0].dstHost, c.toSlot) << what;
            EXPECT_EQ (host.connections[0].dstParameter, c.toParameter) << what;
        }
    }
}

TEST_F (ChainView, ACableKeepsItsRopeWhileAWidgetIsHiddenAndGoesWithItsModulation)
{
    host.Place (1, "A");
    host.Place (2, "B");
    host.AddChain ({ 1, 2 });
    rack.pages.widgets[1] = { { 0, 0, { 0.1f, 0.1f, 0.2f, 0.2f } } };
    rack.pages.widgets[2] = { { 3, 1, { 0.5f, 0.5f, 0.2f, 0.2f } } };
    // The connection is kept with its target, so the cable is looked up by slot 2 and parameter 3.
    host.Connect (1, 0, 2, 3);
    Build();
    Frame();
    // Kept to show later that the very same rope survives, not an equal one made anew.
    const ModulationCable* cable = view->GetCable (2, 3);
    ASSERT_NE (cable, nullptr);

    // Drawn over the band in its colour, 30 points from source to target.
    int lines = 0;
    for (const Sprite& s : Drawn())
        if (s.kind == Sprite::line && s.LineCount() == ModulationCable::numPoints)
        {
            ++lines;
            EXPECT_EQ (s.color, Color (ModulesView::cableColour));
            // The sprite points into the cable's own points and holds no copy, so the cable has to
            // outlive the draw list that shows it.
            EXPECT_EQ (s.LinePoints(), &cable->points[0].x);
        }
    EXPECT_EQ (lines, 1);
    // The ends sit on the widgets' centres as fractions of the unscrolled band (one row: the
    // band is 400 pixels tall from y 80, as wide as the frame).
    const FloatPoint from = CentreOf (1, 0), to = CentreOf (2, 3);
    EXPECT_NEAR (cable->points[0].x, from.x / 1000.0f, 1e-5);
    EXPECT_NEAR (cable->points[0].y, (from.y - 80.0f) / 400.0f, 1e-5);
    EXPECT_NEAR (cable->points[ModulationCable::numPoints - 1].x, to.x / 1000.0f, 1e-5);
    EXPECT_NEAR (cable->points[ModulationCable::numPoints - 1].y, (to.y - 80.0f) / 400.0f, 1e-5);
    // A copy, since the cable's own points could move during the frames that follow.
    const FloatPoint end = cable->points[ModulationCable::numPoints - 1];

    // With the target widget gone there is no centre to follow, so the end must rest where it last
    // was instead of jumping or dropping the cable.
    rack.pages.widgets[2].clear();
    for (int i = 0; i < 5; ++i)
        Frame();
    ASSERT_EQ (view->GetCable (2, 3), cable);
    EXPECT_EQ (cable->points[ModulationCable::numPoints - 1].x, end.x);
    EXPECT_EQ (cable->points[ModulationCable::numPoints - 1].y, end.y);

    // An empty description ends the modulation, and the next frame removes the cable. The pointer
    // kept above must not be read after that frame.
    host.GetRenderModulations (2)[3] = ModulationDesc();
    Frame();
    EXPECT_EQ (view->GetCable (2, 3), nullptr);
}

TEST (ModulationCable, TheRopeSagsBetweenItsEndsAndStaysFinite)
{
    ModulationCable cable ({ 0.1f, 0.5f }, { 0.9f, 0.5f });
    // The 30 points are spread evenly over 29 gaps, which puts point 10 at about 0.376.
    EXPECT_FLOAT_EQ (cable.points[10].x, 0.1f + 0.8f * 10.0f / 29.0f);
    // The rest length divides by 30 points, not 29 gaps, and comes to about 1.33e-6, far below the
    // starting gap of 0.0276, so the rope pulls itself tight from the start.
    EXPECT_NEAR (cable.restLength, 0.8f / 30.0f / 20000.0f, 1e-12);
    for (int frame = 0; frame < 600; ++frame)
        cable.Simulate();
    // The ends are compared exactly: they are pinned, and 600 steps must not let them drift.
    EXPECT_EQ (cable.points[29].x, 0.9f);
    EXPECT_EQ (cable.points[29].y, 0.5f);
    EXPECT_EQ (cable.points[0].x, 0.1f);
    // y grows downwards, so a sagging middle has the larger y.
    EXPECT_GT (cable.points[15].y, 0.5f);
    for (const FloatPoint& p : cable.points)
        EXPECT_TRUE (std::isfinite (p.x) && std::isfinite (p.y));

    // With both ends on one spot, neighbouring points have no distance between them, and dividing
    // by it would turn the points into NaN.
    ModulationCable folded ({ 0.5f, 0.5f }, { 0.5f, 0.5f });
    for (int frame = 0; frame < 10; ++frame)
        folded.Simulate();
    for (const FloatPoint& p : folded.points)
        EXPECT_TRUE (std::isfinite (p.x) && std::isfinite (p.y));
}

TEST (CableWidgets, TheSmallestFittingWidgetWinsAndTheFirstOnATie)
{
    MouseState mouse;
    mouse.mx = 50, mouse.my = 50;
    // A square from the window's origin. The pointer at 50, 50 lies inside all those used here, so
    // only kind and area decide.
    auto widget = [] (int parameter, int kind, float size) {
        Sprite s;
        s.xx = s.yy = 0.0f;
        s.ww = s.hh = size;
        return WidgetRecord { 1, parameter, kind, s };
    };
    // Widget 1 covers 3600 and is smaller than widget 3, but a cable does not start from kind 1.
    // Among the possible sources 3624 beats 3660 and 10000.
    const std::vector<WidgetRecord> widgets = { widget (0, 0, 100), widget (1, 1, 60), widget (2, 0, 60.5f),
                                                widget (3, 2, 60.2f), widget (4, 8, 55) };
    // 60.5 and 60.2 squared truncate to 3660 and 3624; kind 8 never starts a cable.
    EXPECT_EQ (FindCableSourceWidget (widgets, mouse)->parameter, 3);
    // For a source of kind 0 only widget 1 fits, however small the others are.
    EXPECT_EQ (FindCableTargetWidget (widgets, mouse, 0)->parameter, 1);
    // Nothing here fits a source of kind 5, and the answer is null instead of the nearest widget.
    EXPECT_EQ (FindCableTargetWidget (widgets, mouse, 5), nullptr);
    // 60.001 squared is 3600.12 and truncates to 3600, the same as 60 squared, so the earlier
    // widget wins although it is a little larger.
    const std::vector<WidgetRecord> tie = { widget (0, 0, 60.001f), widget (1, 0, 60.0f) };
    EXPECT_EQ (FindCableSourceWidget (tie, mouse)->parameter, 0);
}

TEST_F (ChainView, ControlPagesSitAboveAndBelowTheRowsAndStayWhenTheirSlotEmpties)
{
    // These modules are placed without joining a chain, so the layout is empty while their pages
    // still show.
    for (int slot : { 32, 33, 34 })
        host.Place (slot, "Control");
    rack.pages.widgets[33] = { { 2, 8, { 0.0f, 0.0f, 0.5f, 1.0f } } };
    Build ("INTRODUCTION", 2);  // no header gap: the empty rack measures 0
    EXPECT_TRUE (Frame());
    // Two rows: band height 0.4 of the frame from 0.08; below the rows a strip 0.3 bands tall.
    const float a = 0.4f * RackHostAPI::height, y0 = 0.08f * RackHostAPI::height;
    // In a 600 pixel frame the bands are 240 tall from y 48, so the lower strip starts at 528 and
    // its 72 pixels end at the frame's edge. Slot 34 fills the strip above, while 32 and 33 share
    // the lower one at 0.33 and 0.66 of the width.
    const Sprite top = rack.CellOf (34), right = rack.CellOf (33), left = rack.CellOf (32);
    EXPECT_NEAR (top.yy, 0.0f, 1e-3);
    EXPECT_NEAR (top.hh, y0, 1e-3);
    EXPECT_NEAR (top.ww, 1000.0f, 1e-3);
    EXPECT_NEAR (right.yy, y0 + 2 * a, 1e-3);
    EXPECT_NEAR (right.hh, 0.3f * a, 1e-3);
    EXPECT_NEAR (right.xx, 330.0f, 1e-3);
    EXPECT_NEAR (right.ww, 660.0f, 1e-3);
    EXPECT_NEAR (left.xx, 0.0f, 1e-3);
    EXPECT_NEAR (left.ww, 330.0f, 1e-3);
    // Nothing in a chain: the control pages are drawn, nothing is placed or committed.
    EXPECT_EQ (host.commits, 0);

    // A drop position of a slot that no longer holds a module is no place to drop on.
    host.slots[33].hostId = 0;
    host.Place (1, "A");
    host.AddChain ({ 1 });
    Frame();
    // One run in the first frame and one in this, although the slot is empty by now: the page and
    // its drop position are still there to be hovered.
    EXPECT_EQ (rack.PageOf (33).cells.size(), 2u);
    host.draggedId = 1001;
    host.draggedSprite = MakePlainSprite (rack.window, 0.0f, 0.0f, 0.05f, 0.05f);
    Hover (CentreOf (33, 2));
    rack.pointer.dragging = 1;
    Frame();
    rack.pointer = {};
    Frame();
    EXPECT_TRUE (host.moves.empty());
    // One commit for each of the three frames since the chain was added; the first frame, without
    // a chain, made none.
    EXPECT_EQ (host.commits, 3);
}

TEST_F (ChainView, TheTKeyOpensAndClosesTheTopPanelAndAClickBelowClosesIt)
{
    OneModuleRack (host);
    Build();
    auto& panel = rack.pages.GetTopPanel();
    panel.SetPosition (0.0);
    Frame ({ { 'T', 0, 't' } });
    EXPECT_TRUE (panel.IsActive());
    // The push is 0.25 * 600 = 150, and the same frame already slows it once by 0.9 to 135.
    EXPECT_DOUBLE_EQ (panel.speed, 0.25 * RackHostAPI::height * 0.9);  // one frame of free-wheeling

    panel.SetPosition (1.0);
    Frame ({ { 'T', 0, 't' } });
    EXPECT_LT (panel.speed, 0.0);

    // Open: a click in the bottom tenth closes it and the frame draws no page.
    panel.SetPosition (1.0);
    const size_t runs = rack.PageOf (1).cells.size();
    // The bottom tenth starts at y 540 in this frame.
    Hover ({ 500.0f, 595.0f });
    rack.pointer.click = 1;
    EXPECT_TRUE (Frame());
    // The full -150 without the factor 0.9, unlike the key above: this frame ends before the panel
    // free-wheels.
    EXPECT_DOUBLE_EQ (panel.speed, -0.25 * RackHostAPI::height);
    EXPECT_EQ (rack.PageOf (1).cells.size(), runs);
    panel.SetPosition (0.0);
}
