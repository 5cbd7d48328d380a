// The guitar tracker's panel on a real module canvas: credit line, help texts and when they are
// repainted, parameter faces, note names, the lowest-note notice and the selectors.
#include "TrackerTestSupport.h"
#include "ui/TestPages.h"

#include "render/WarningView.h"
#include "tracker/modules/TrackerPanelText.h"

#include <gtest/gtest.h>

namespace
{
// Pages opened by the panel get canvases of their own.
struct PanelHostAPI : TrackerTestAPI
{
    ModuleAPI* CreateChildAPI() override { return new SecretModuleAPI(*this, 0); }
};

// Canvas and Parameter() must use the same slot, or the tests would read the values of another
// module.
constexpr int kSlot = 1;

// Builds the module on a real canvas with a host and a render loop around it. Without the thread,
// fed blocks are handled on the test's own thread, so their effects are there when FeedBlocks
// returns.
struct Panel
{
    explicit Panel(bool threaded = false) : module(canvas, 10, threaded) {}

    ModulationDesc& Parameter(int i) { return host.GetRenderModulations(kSlot)[i]; }
    // Clears the list first, so the sprites returned come from this one draw. They belong to the
    // canvas, and the next Draw replaces them. Mouse positions in the tests refer to this 400 by
    // 300 panel.
    const std::vector<Sprite>& Draw(MouseState mouse)
    {
        canvas.ClearDrawList();
        module.DrawControls(Sprite(400, 300), mouse, loop);
        return canvas.GetDrawList();
    }

    // The order of these members matters: canvas and loop refer to host, and module draws on
    // canvas. Destruction runs in reverse, so the module, with its thread if it has one, goes
    // before what it uses.
    PanelHostAPI host;
    SecretModuleAPI canvas { host, kSlot };
    TestRenderLoop loop { host };
    Strandel2Module module;
};

MouseState ClickAt(int x, int y)
{
    MouseState m;
    m.mx = x;
    m.my = y;
    m.click = 1;
    return m;
}

const DrawCommandList& Colours(Texture* t) { return t->GetList(0); }
}

TEST(Strandel2Panel, HeaderCarriesTheCreditLineAndTheAppearanceIsGrey)
{
    Panel p;
    p.module.PaintBackground("GUITAR");
    const std::vector<Sprite>& sprites = p.Draw(MouseState());
    ASSERT_FALSE(sprites.empty());
    // The background is the first sprite drawn, so the header texts are looked up in its texture.
    ASSERT_NE(sprites[0].texture, nullptr);
    EXPECT_TRUE(Colours(sprites[0].texture).FindText("BY  VELMORA"));
    EXPECT_TRUE(Colours(sprites[0].texture).FindText("GUITAR"));

    const PanelAppearance a = p.module.Apperance();
    EXPECT_EQ(a.width, 2.0f);
    EXPECT_EQ(a.colour, ColorGrey(0.3f));
    EXPECT_EQ(a.switchStyle, 0);
}

TEST(Strandel2Panel, HelpTextureShowsTheTopicAndIsRepaintedOnlyWhenTheTopicChanges)
{
    Panel p;
    Texture* help = p.module.GetHelpTexture();
    ASSERT_NE(help, nullptr);
    const char* gain =
        "Before boosting the input gain, make sure your audio interface gain is set for a clean and dynamic input!";
    const char* gate =
        "Notes will trigger when the indicator is above the gate. Set this low for low latency and high responsiveness.";
    struct Case
    {
        int topic;
        const char* text;  // null: the logo
        // The rows run in order on one panel, and this expectation depends on the row before:
        // topic 2 repaints at first, but not when it is shown again.
        bool repainted;
    } cases[] = { { 2, gain, true }, { 2, gain, false }, { 6, gate, true }, { 0, nullptr, true }, { 0, nullptr, false } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.topic);
        // Cleared by hand, so a set flag can only come from the ShowHelp call that follows.
        help->GetList(0).changed = false;
        p.module.ShowHelp(c.topic);
        EXPECT_EQ(help->GetList(0).changed, c.repainted);
        EXPECT_EQ(p.module.GetHelpTopic(), c.topic);
        // The right side compares pointers, which works because the rows hold these same two
        // variables. For the logo both comparisons are false, so neither text may remain.
        EXPECT_EQ(Colours(help).FindText(gain), c.text == gain);
        EXPECT_EQ(Colours(help).FindText(gate), c.text == gate);
        if (c.text == nullptr)  // the logo: a colour and a path, no text
        {
            EXPECT_EQ(Colours(help).GetData()[0], DrawCommandList::opSetColour);
        }
    }

    // Drawn through the panel: the pointer over a knob picks its help.
    p.Draw(ClickAt(300, 280));
    EXPECT_EQ(p.module.GetHelpTopic(), Strandel2Module::kGateTopic);
    // No click this time: hovering alone has to change the topic, which the draw before left at
    // the gate.
    MouseState overGain;
    overGain.mx = 100;
    overGain.my = 280;
    p.Draw(overGain);
    EXPECT_EQ(p.module.GetHelpTopic(), Strandel2Module::kGainTopic);
}

TEST(Strandel2Panel, ExcessSamplesWarningWinsOverEveryTopic)
{
    Panel p(true);
    p.module.SetSampleRate(false, 44100, 128);
    ASSERT_TRUE(p.module.WaitUntilSetReady(5000));
    FeedBlocks(p.module, std::vector<float>(200, 0.0f), 200);  // less than a hop waits: the thread flags it
    const double end = juce::Time::getMillisecondCounterHiRes() + 20000.0;
    // The flag is set on the tracking thread at a moment the test cannot know, so it polls. The
    // time limit turns a flag that never comes into a failed assertion instead of a hang.
    while (! p.module.HasExcessSamples() && juce::Time::getMillisecondCounterHiRes() < end)
        juce::Thread::sleep(2);
    ASSERT_TRUE(p.module.HasExcessSamples());
    // The logo, the gain and the gate topics all have to give way to the warning.
    for (int topic : { 0, 2, 6 })
    {
        p.module.ShowHelp(topic);
        EXPECT_EQ(p.module.GetHelpTopic(), Strandel2Module::kExcessTopic);
        EXPECT_TRUE(Colours(p.module.GetHelpTexture()).FindText("Warning: excess samples - causing tracking latency."));
    }
}

TEST(Strandel2Panel, ParameterFacesByTable)
{
    Panel p;
    struct Case
    {
        int index;
        const char* caption;  // null: nothing painted
    } cases[] = { { 0, "?" }, { 2, "INPUT GAIN" }, { 6, "GATE" }, { 8, "NOISE FLOOR" }, { 5, nullptr }, { 3, nullptr } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        // A new texture for each row, so that IsEmpty tells of this call alone.
        SecretTexture t;
        p.module.DrawParameter(c.index, &t, false);
        if (c.caption == nullptr)
        {
            EXPECT_TRUE(t.IsEmpty());
            continue;
        }
        EXPECT_TRUE(t.colourList.FindText(c.caption));
    }
    SecretTexture button;
    p.module.DrawParameter(Strandel2Module::kButton, &button, false);
    EXPECT_FALSE(button.IsEmpty()) << "parameter 9 is a knob label";

    struct Text
    {
        // The gain rows fit 20 * v and the floor rows -90 + 20 * v, rounded to the nearest whole
        // dB. For 0.524 that is 10.48, shown as 10, and -79.52, shown as -80. The floor stops at
        // -99: -3.0 would give -150. The gain has no such stop in these rows and reads -60.
        double v;
        const char* gain;
        const char* floor;
    } texts[] = { { 0.0, "0dB", "-90dB" }, { 1.0, "20dB", "-70dB" }, { 0.524, "10dB", "-80dB" },
                  { -0.42, "-8dB", "-98dB" }, { -0.43, "-9dB", "-99dB" }, { -3.0, "-60dB", "-99dB" } };
    for (const Text& t : texts)
    {
        EXPECT_EQ(InputGainText(t.v), t.gain) << t.v;
        EXPECT_EQ(NoiseFloorText(t.v), t.floor) << t.v;
    }
}

TEST(Strandel2Panel, NoteNamesCoverTheLowStringsOnly)
{
    // Names run from note 23 to 55, and the rows at 22 and 56 pin both ends. The octave is note /
    // 12 - 1 in whole numbers: 37 / 12 is 3, so note 37 is C#2.
    const std::pair<int, const char*> names[] = { { 22, "-" }, { 23, "B0" }, { 24, "C1" }, { 37, "C#2" },
                                                  { 40, "E2" }, { 55, "G3" }, { 56, "-" }, { -1, "-" } };
    for (const auto& [note, name] : names)
        EXPECT_EQ(TrackerNoteName(note), name) << note;
}

TEST(Strandel2Panel, AClickOnTheLowestNoteSelectorOpensTheNoticeAndKeepsTheNote)
{
    Panel p;
    p.Draw(ClickAt(100, 190));  // on the polyphony selector
    EXPECT_EQ(p.loop.GetPendingOpenCount(), 0u);

    MouseState muted = ClickAt(300, 190);
    // The same spot as the click that opens the notice below, so only the mute flag can be what
    // holds it back.
    muted.mute = 1;
    p.Draw(muted);
    EXPECT_EQ(p.loop.GetPendingOpenCount(), 0u);

    p.Draw(ClickAt(300, 190));
    ASSERT_EQ(p.loop.GetPendingOpenCount(), 1u);
    // The opened page is still pending here; the loop has to take it in before GetView can return
    // it.
    p.loop.CollectClosedViews();
    auto* notice = dynamic_cast<WarningView*>(p.loop.GetView(0));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->GetLayer(), 1);
    EXPECT_TRUE(Colours(notice->GetLineTexture(0))
                    .FindText("Sorry, this BETA version doesn't go any lower. Check back later!"));
    // The click leaves the selection as it was, and the lowest selectable note is that same E2,
    // note 40.
    EXPECT_EQ(p.module.GetSelectedLowestNote(), 40);
    EXPECT_EQ(p.module.GetLowestSelectableNote(), 40);

    Strandel2Module::LowestNoteSelector lowest(&p.module);
    EXPECT_EQ(lowest.GetNumItems(), 1);
    EXPECT_EQ(lowest.GetItemName(0), "E2");
    EXPECT_EQ(lowest.SelectedIndex(), 0);
}

TEST(Strandel2Panel, PolyphonySelectorWritesParameterOne)
{
    Panel p;
    Strandel2Module::PolyphonySelector selector(&p.module);
    ASSERT_EQ(selector.GetNumItems(), 3);
    // The fourth name belongs to index 3, one past the last item; it and -1 both give a dash
    // instead of reading outside the list.
    const char* names[] = { "MONOPHONIC", "POLYPHONIC NO BENDS", "POLYPHONIC EXPRESSIVE", "-" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(selector.GetItemName(i), names[i]);
    EXPECT_EQ(selector.GetItemName(-1), "-");
    const float values[] = { 0.0f, 0.5f, 1.0f };
    for (int i = 0; i < 3; ++i)
    {
        selector.DoAction(i);
        EXPECT_FLOAT_EQ(float(p.Parameter(Strandel2Module::kPolyphony).Value()), values[i]);
        EXPECT_EQ(selector.SelectedIndex(), i);
    }
    // A value that no item writes: the index follows from the parameter's range, not from the last
    // action. 0.26 lies just inside the middle mode, which starts at 0.25.
    p.Parameter(Strandel2Module::kPolyphony).SetValue(0.26f);
    EXPECT_EQ(selector.SelectedIndex(), 1);
}

TEST(Strandel2Panel, OnlyTheGainKnobTurnsRedWhileTheInputClips)
{
    struct Case
    {
        float sample;
        bool red;
    } cases[] = { { 0.9f, true }, { 0.1f, false } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sample);
        // A new panel for each level, so that clipping in one case cannot colour the next.
        Panel p;
        // 128 samples are half a hop, so the knob has to turn red from the input alone, before any
        // hop is complete.
        FeedBlocks(p.module, std::vector<float>(128, c.sample), 128);
        const CanvasColor panel = p.canvas.GetColor();
        const std::vector<Sprite>& sprites = p.Draw(MouseState());
        const Sprite* gain = nullptr;
        const Sprite* gate = nullptr;
        // Knobs are found by their texture, so the test does not depend on the order in which
        // sprites are drawn.
        for (const Sprite& s : sprites)
        {
            if (s.texture == p.module.GetParameterTexture(Strandel2Module::kInputGain))
                gain = &s;
            if (s.texture == p.module.GetParameterTexture(Strandel2Module::kGate))
                gate = &s;
        }
        ASSERT_NE(gain, nullptr);
        ASSERT_NE(gate, nullptr);
        EXPECT_EQ(gain->color == Color(0xffd04040), c.red);
        EXPECT_EQ(gate->color, panel) << "the knobs after it keep the panel's colour";
        // Drawing also has to leave the canvas colour as it found it, or the red would leak into
        // whatever is drawn next.
        EXPECT_EQ(p.canvas.GetColor(), panel);
    }
}
