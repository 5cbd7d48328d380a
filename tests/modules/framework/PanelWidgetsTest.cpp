// The panel widgets on synthetic pointer records, through a recording module API.

#include "modules/framework/FakeModuleAPI.h"
#include "modules/framework/GainConversions.h"
#include "modules/framework/GlobalFPS.h"
#include "modules/framework/SlotMachineSelector.h"
#include "modules/framework/XYPadControl.h"
#include "render/MouseState.h"
#include "render/SecretTexture.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
    // Adds two things to the fake API: a resolution that a test can change between calls, and a
    // log of the parameters that a widget asked to disconnect.
    class WidgetAPI : public FakeModuleAPI
    {
    public:
        // 80 dots per inch make 80 / 2.54 = 31.5 pixels per centimetre, the unit in which knob
        // drags are measured.
        float dpi = 80.0f;
        std::vector<int> disconnected;

        WindowSize GetWindowSize(float& d) override
        {
            d = dpi;
            return { 1000, 800 };
        }
        void Disconnect(PluginHostID, int parameter, int kind) override
        {
            // Only requests of kind 0 are logged; others are dropped without a trace.
            if (kind == 0)
                disconnected.push_back(parameter);
        }
    };

    // The box covers 100 to 200 on both axes, since xx and yy are its top left corner: a slider
    // click at y = 125 gives (200 - 125) / 100 = 0.75.
    Sprite Box()
    {
        Sprite s(100, 100);
        s.xx = 100.0f;
        s.yy = 100.0f;
        return s;
    }

    // The defaults put the pointer in the middle of Box(); (10, 10), used throughout for an idle
    // pointer, lies outside it.
    MouseState Pointer(int mx = 150, int my = 150)
    {
        MouseState m;
        m.mx = mx;
        m.my = my;
        return m;
    }

    MouseState Clicked()
    {
        MouseState m = Pointer();
        m.click = 1;
        return m;
    }

    // The position stays where the press happened and dx, dy hold the whole way moved since.
    // Widgets that follow the pointer add the two: 150 with dx = -25 means 125.
    MouseState Dragged(int dx, int dy)
    {
        MouseState m = Pointer();
        m.pressed = 1;
        m.dragging = 1;
        m.dx = dx;
        m.dy = dy;
        return m;
    }

    // The tests read the value back through scale, which is where SetValue puts it for a plain
    // descriptor.
    ModulationDesc Plain(float v)
    {
        ModulationDesc d;
        d.SetValue(v);
        return d;
    }

    // Restores the process-wide frame rate at the end of the scope, even if a failed assertion
    // leaves the test early. The old rate is saved by the member initialiser, which runs before
    // the constructor body overwrites it.
    struct GlobalFPSScope
    {
        int old = globalFPS.load();
        explicit GlobalFPSScope(int fps) { SetGlobalFPS(fps); }
        ~GlobalFPSScope() { SetGlobalFPS(old); }
    };
}

TEST(PanelWidgets, DecayAndGainConversions)
{
    EXPECT_NEAR(DBToGain(-6.0f, -100.0f), 0.501f, 0.001f);
    // A gain of zero has no finite logarithm, so the floor passed as second argument comes back
    // instead.
    EXPECT_EQ(GainToDB(0.0f, -100.0f), -100.0f);
    // The function returns the factor for one step. For 0.001 in 100 steps that is about 0.933,
    // and multiplying it 100 times gives 0.001 again.
    EXPECT_NEAR(std::pow(DecayInXSteps(0.001, 100.0), 100.0), 0.001, 1e-12);
}

TEST(PanelWidgets, SteppedKnobClicksWrapAndNeedTwoSteps)
{
    WidgetAPI api;
    struct Case
    {
        int steps;
        float before, after;
        bool changed;
    };
    // Five steps lie 1 / (5 - 1) = 0.25 apart and a click adds one. A sum up to half a step beyond
    // the top, 1.125, is held at 1; anything above wraps to 0.
    const Case cases[] = {
        { 5, 1.0f, 0.0f, true },  // past the top wraps to the bottom
        { 5, 0.8f, 1.0f, true },  // 1.05 is held at the top
        { 5, 0.9f, 0.0f, true },  // 1.15 exceeds 1.125
        { 5, 0.0f, 0.25f, true },
        { 1, 0.5f, 0.5f, false }, // no division by zero steps
        { 0, 0.5f, 0.5f, false },
    };
    for (const auto& c : cases)
    {
        float value = c.before;
        MouseState m = Clicked();
        EXPECT_EQ(api.Knob(Box(), c.steps, value, false, m), c.changed) << c.steps << " " << c.before;
        EXPECT_FLOAT_EQ(value, c.after) << c.steps << " " << c.before;
        EXPECT_FALSE(std::isnan(value));
    }

    // A drag is quantised to the steps: 4 cm upwards at 80 dpi is 0.4, nearest step 0.5.
    float value = 0.0f;
    // The press has to come before the drag, because the knob takes the value at that moment as
    // its starting point.
    MouseState press = Pointer();
    press.justPressed = 1;
    api.Knob(Box(), 3, value, false, press);
    // 126 pixels are 4.0 cm, so the raw value is 0.4. Three steps allow 0, 0.5 and 1, of which 0.5
    // is nearest.
    MouseState drag = Dragged(0, -126);
    EXPECT_TRUE(api.Knob(Box(), 3, value, false, drag));
    EXPECT_FLOAT_EQ(value, 0.5f);
}

TEST(PanelWidgets, ParameterKnobDragsHoldsAndDisconnects)
{
    WidgetAPI api;
    ModulationDesc mod = Plain(0.3f);
    MouseState press = Pointer();
    press.justPressed = 1;
    press.pressed = 1;
    api.Knob(Box(), 4, mod, press);
    // Clearing justPressed keeps a widget handled later in the same frame from taking the same
    // press.
    EXPECT_EQ(press.justPressed, 0) << "the knob takes the press";
    EXPECT_EQ(api.focusParameter, 4);

    // 1 cm (80 / 2.54 pixels, 31 whole ones) to the right adds a tenth.
    MouseState drag = Dragged(31, 0);
    EXPECT_TRUE(api.Knob(Box(), 4, mod, drag));
    EXPECT_NEAR(mod.scale, 0.3 + 31.0 / (80.0 / 2.54) / 10.0, 1e-6);

    // A dpi of 0 keeps 80.
    api.dpi = 0.0f;
    // The same 31 pixels give 0.3984 again and not 0.4968, because an offset is added to the value
    // at the press, not to the current one. A zero resolution taken at its word would leave no
    // pixels per centimetre to divide by.
    MouseState drag2 = Dragged(31, 0);
    api.Knob(Box(), 4, mod, drag2);
    EXPECT_NEAR(mod.scale, 0.3984, 1e-3);

    // Holding still: 29 frames nothing, the 30th reports a change and leaves the value.
    ModulationDesc held = Plain(0.6f);
    for (int frame = 1; frame <= 30; ++frame)
    {
        // Every frame has a fresh record, so the count of still frames cannot live in the pointer
        // and must be kept between calls to Knob.
        MouseState m = Pointer();
        m.pressed = 1;
        m.timeHeld = 0;  // below the long-hold limit throughout
        EXPECT_EQ(api.Knob(Box(), 5, held, m), frame == 30) << frame;
    }
    EXPECT_FLOAT_EQ(held.scale, 0.6f);

    // Held for max(2, fps) frames, a cable becomes a plain value.
    const GlobalFPSScope fps(1);
    MouseState longHold = Pointer();
    longHold.pressed = 1;
    longHold.timeHeld = 2;
    ModulationDesc cable(ModulationDesc::CABLE);
    api.Knob(Box(), 6, cable, longHold);
    EXPECT_EQ(api.disconnected, std::vector<int> { 6 });

    // A click on a modulated knob consumes the pointer for the frame.
    MouseState click = Clicked();
    api.Knob(Box(), 6, cable, click);
    // A muted pointer is ignored by the other widgets, so this one click cannot also act on
    // something drawn afterwards.
    EXPECT_EQ(click.mute, 1);
}

TEST(PanelWidgets, SwitchTogglesAtTheMiddleAndMutedPointersChangeNothing)
{
    WidgetAPI api;
    struct Case
    {
        float before, after;
    };
    // Exactly 0.5 counts as off and goes to 1; 0.51 already counts as on and goes to 0.
    for (const Case c : { Case { 0.5f, 1.0f }, Case { 0.51f, 0.0f }, Case { 0.0f, 1.0f }, Case { 1.0f, 0.0f } })
    {
        ModulationDesc mod = Plain(c.before);
        MouseState m = Clicked();
        EXPECT_TRUE(api.Switch(Box(), 0, mod, m));
        EXPECT_FLOAT_EQ(mod.scale, c.after) << c.before;
    }

    // Pressing changes the look (true), leaving the switch redraws it once more.
    ModulationDesc mod = Plain(0.0f);
    MouseState down = Pointer();
    down.pressed = 1;
    EXPECT_TRUE(api.Switch(Box(), 0, mod, down));
    // The switch remembers the look it drew last. An unchanged press therefore returns false, and
    // true means redraw, not that the value has changed.
    MouseState stillDown = down;
    EXPECT_FALSE(api.Switch(Box(), 0, mod, stillDown));
    MouseState away = Pointer(10, 10);
    EXPECT_TRUE(api.Switch(Box(), 0, mod, away));
    MouseState awayAgain = Pointer(10, 10);
    EXPECT_FALSE(api.Switch(Box(), 0, mod, awayAgain));

    // One muted record carries a drag, a click and a press together, so a widget that missed the
    // mute check would show it in its value, its result or a consumed press.
    for (int widget = 0; widget < 4; ++widget)
    {
        ModulationDesc d = Plain(0.5f);
        float stepped = 0.5f;
        MouseState m = Dragged(40, -40);
        m.click = 1;
        m.justPressed = 1;
        m.mute = 1;
        const bool changed = widget == 0   ? api.Knob(Box(), 1, d, m)
                             : widget == 1 ? api.Knob(Box(), 5, stepped, false, m)
                             : widget == 2 ? api.Slider(Box(), Box(), 1, d, m)
                                           : api.Switch(Box(), 1, d, m);
        EXPECT_FALSE(changed) << widget;
        EXPECT_FLOAT_EQ(d.scale, 0.5f) << widget;
        EXPECT_FLOAT_EQ(stepped, 0.5f) << widget;
        EXPECT_EQ(m.justPressed, 1) << widget;
    }
}

TEST(PanelWidgets, SliderJumpsOnClickAndFollowsTheDrag)
{
    WidgetAPI api;
    ModulationDesc mod = Plain(0.0f);
    MouseState click = Pointer(150, 125);
    click.click = 1;
    EXPECT_FALSE(api.Slider(Box(), Box(), 2, mod, click)) << "the jump reports no change";
    EXPECT_FLOAT_EQ(mod.scale, 0.75f);

    // The slider is absolute: 190 - 40 = 150 lies halfway, so the value becomes 0.5 whatever it
    // was before.
    MouseState drag = Dragged(0, -40);
    drag.my = 190;
    EXPECT_TRUE(api.Slider(Box(), Box(), 2, mod, drag));
    EXPECT_FLOAT_EQ(mod.scale, 0.5f);

    // The hit area reaches 17.5 % above the slide.
    MouseState above = Dragged(0, 0);
    // The hit area starts at 100 - 17.5 = 82.5, so 85 still counts. The raw value there is (200 -
    // 85) / 100 = 1.15, cut to 1.
    above.my = 85;
    EXPECT_TRUE(api.Slider(Box(), Box(), 2, mod, above));
    EXPECT_FLOAT_EQ(mod.scale, 1.0f) << "limited";
}

namespace
{
    // Five numbered items, with each chosen index written down in order, so a test sees both which
    // item was chosen and how often.
    class NumberSelector : public VoderirModule::SlotMachineSelector
    {
    public:
        int count = 5;
        std::vector<int> actions;
        int GetNumItems() override { return count; }
        std::string GetItemName(int i) override { return "item " + std::to_string(i); }
        void DoAction(int index) override { actions.push_back(index); }
    };
}

TEST(PanelWidgets, SelectorStartsAtTheSelectionAndYieldsTheRestingItem)
{
    WidgetAPI api;
    NumberSelector selector;
    selector.numVisibleItems = 3;
    MouseState m = Pointer(10, 10);
    // Item i is in the middle row at position 1 - i when three are visible, so five items need the
    // range from 1 - 4 = -3 to 1. The null texture shows that the scroller is set up even when
    // nothing is drawn.
    selector.DrawSelector(api, Box(), nullptr, m, api.style, 0);
    EXPECT_DOUBLE_EQ(selector.scroller.position, 1.0);
    EXPECT_DOUBLE_EQ(selector.scroller.low, -3.0);
    EXPECT_DOUBLE_EQ(selector.scroller.high, 1.0);

    // Flung upwards it runs on to the lowest position, -3, which puts the last item in the middle.
    SecretTexture tex;
    MouseState first = Pointer(10, 10);
    // Passing -1 names no selection, so the scroller keeps its position and is free to move.
    selector.DrawSelector(api, Box(), &tex, first, api.style, -1);
    EXPECT_TRUE(tex.ContainsText("item 0"));
    MouseState press = Pointer();
    press.justPressed = 1;
    press.pressed = 1;
    selector.DrawSelector(api, Box(), &tex, press, api.style, -1);
    MouseState drag = Dragged(0, -100);
    // dy is the whole distance and ddy the movement within this frame; the latter gives the fling
    // its speed.
    drag.ddy = -100.0f;
    selector.DrawSelector(api, Box(), &tex, drag, api.style, -1);
    // The limit of 200 frames makes a scroller that never settles fail the checks below instead of
    // hanging the test.
    for (int frame = 0; frame < 200 && selector.actions.empty(); ++frame)
    {
        MouseState idle = Pointer(10, 10);
        selector.DrawSelector(api, Box(), &tex, idle, api.style, -1);
    }
    EXPECT_EQ(selector.actions, std::vector<int> { 4 });
    EXPECT_EQ(selector.currentlyDrawnIndex, 4);
    EXPECT_TRUE(tex.ContainsText("item 4"));

    // Coming to rest at -2 selects item 3.
    selector.scroller.active = true;
    // A little off -2 on purpose: the scroller has to snap to the whole position before 1 - (-2) =
    // 3 is handed to DoAction.
    selector.scroller.position = -2.0005;
    MouseState idle = Pointer(10, 10);
    selector.DrawSelector(api, Box(), &tex, idle, api.style, -1);
    EXPECT_EQ(selector.actions, (std::vector<int> { 4, 3 }));
    EXPECT_TRUE(tex.ContainsText("item 3"));

    // Out of range: reported, position kept.
    const double kept = selector.scroller.position;
    selector.DrawSelector(api, Box(), nullptr, m, api.style, 7);
    // back() on an empty vector is undefined, so the test stops here if nothing was reported.
    ASSERT_FALSE(api.asserts.empty());
    EXPECT_FALSE(api.asserts.back());
    EXPECT_DOUBLE_EQ(selector.scroller.position, kept);

    VoderirModule::LayerSelector layers;
    EXPECT_EQ(layers.GetNumItems(), 2);
    EXPECT_EQ(layers.GetItemName(1), "?");
}

TEST(PanelWidgets, ScrollerDragRestsYieldsAndNudgesWrap)
{
    VoderirModule::Scroller s;
    s.numVisibleItems = 3;
    // These are the limits that five items with three visible rows would have.
    s.SetLimits(-3.0, 1.0);
    s.SetPosition(1.0);
    const Sprite box = Box();

    // Three items per 100 pixels: dragging 100 pixels up moves three items.
    MouseState press = Pointer();
    press.justPressed = 1;
    press.pressed = 1;
    s.Drag(press, true, box, false);
    EXPECT_TRUE(s.IsActive());
    MouseState drag = Dragged(0, -100);
    drag.ddy = -100.0f;
    // A row is 100 / 3 pixels high, so 100 pixels are three rows and the position goes from 1 to 1
    // - 3 = -2.
    EXPECT_DOUBLE_EQ(s.Drag(drag, true, box, false), -2.0);
    EXPECT_TRUE(s.JustMoved());
    MouseState release = Pointer();
    // This frame carries no movement of its own, and the scroller comes to rest where the drag
    // left it, at -2.
    release.dragRelease = 1;
    s.Drag(release, true, box, false);
    int result = 99;
    // Yield refuses while the scroller still moves and leaves result alone, hence the idle frames
    // in between.
    for (int frame = 0; frame < 200 && !s.Yield(result); ++frame)
    {
        MouseState idle = Pointer(10, 10);
        s.Drag(idle, true, box, false);
    }
    EXPECT_FALSE(s.IsActive());
    EXPECT_EQ(result, -2);
    EXPECT_FALSE(s.Yield(result)) << "each resting position is handed out once";

    // A nudge from the lowest position wraps to the highest.
    s.SetPosition(-3.0);
    MouseState click = Clicked();
    s.Drag(click, true, box, false);
    EXPECT_DOUBLE_EQ(s.GetPosition(), 1.0);
    // No idle frames are needed after a nudge: the new position can be taken at once.
    EXPECT_TRUE(s.Yield(result));
    EXPECT_EQ(result, 1);

    // A zero-sized sprite freewheels to nothing rather than to infinity.
    VoderirModule::Scroller flat;
    // A default sprite has no height or width to divide the movement by.
    flat.Scroll(50.0, Sprite());
    MouseState idle;
    EXPECT_TRUE(std::isfinite(flat.DragHorizontal(idle, true, Sprite())));
}

TEST(PanelWidgets, XYPadSetsBothValuesKeepsABoundedTrailAndMutes)
{
    XYPadControl pad;
    ModulationDesc x(ModulationDesc::CABLE), y;
    MouseState m = Dragged(-25, 25);
    EXPECT_EQ(pad.Update(Box(), m, x, y), 1.0f);
    EXPECT_EQ(x.kind, ModulationDesc::ZERO) << "the pad replaces a cable";
    // The pointer is at 150 - 25 = 125, a quarter across, and at 150 + 25 = 175, which is a
    // quarter up from the bottom edge at 200.
    EXPECT_FLOAT_EQ(x.scale, 0.25f);
    EXPECT_FLOAT_EQ(y.scale, 0.25f) << "y grows upwards";
    EXPECT_EQ(m.mute, 1);
    EXPECT_EQ(pad.trailCount, 1);

    for (int i = 0; i < 300; ++i)
    {
        // The remainder keeps the pointer between 150 and 199, inside the pad. Together with the
        // first update there are 301 points, more than the trail holds, so the oldest must drop
        // out.
        MouseState more = Dragged(i % 50, 0);
        pad.Update(Box(), more, x, y);
        EXPECT_LE(pad.trailCount, XYPadControl::kMaxTrail);
    }
    EXPECT_EQ(pad.trailCount, XYPadControl::kMaxTrail);
    EXPECT_FLOAT_EQ(pad.trail[255][0], (0.5f + (299 % 50) / 100.0f)) << "newest last";

    MouseState outside = Pointer(10, 10);
    outside.pressed = 1;
    EXPECT_EQ(pad.Update(Box(), outside, x, y), 0.0f);
    EXPECT_FALSE(pad.active);
}

TEST(PanelWidgets, WidgetsDoNotAllocate)
{
    WidgetAPI api;
    ModulationDesc mod = Plain(0.5f), other = Plain(0.5f);
    XYPadControl pad;
    VoderirModule::Scroller scroller;
    float stepped = 0.5f;
    // Counting starts here, after the widgets and descriptors exist, so their construction is not
    // included.
    allocation_counter::ScopedAllocationWatch watch;
    for (int frame = 0; frame < 50; ++frame)
    {
        // Over the 50 frames the clicks, wheel turns and growing hold times meet in different
        // combinations, so more than the plain drag path is covered.
        MouseState m = Dragged(frame, -frame);
        m.click = frame % 7 == 0;
        m.wy = frame % 5 == 0 ? 0.1f : 0.0f;
        m.timeHeld = frame;
        api.Knob(Box(), 1, mod, m);
        api.Knob(Box(), 5, stepped, false, m);
        api.Slider(Box(), Box(), 2, mod, m);
        api.Switch(Box(), 3, mod, m);
        scroller.Drag(m, true, Box(), true);
        // A widget above may have muted the pointer, and then the pad would do nothing and prove
        // nothing.
        m.mute = 0;
        pad.Update(Box(), m, mod, other);
    }
    EXPECT_EQ(watch.Count(), 0);
}
