// The SFZ sampler's saved state, its parameter faces, its selectors and its panel.
#include "SFZSamplerRig.h"

#include "app/ByteBuffer.h"
#include "render/MouseState.h"
#include "render/RenderComponent.h"
#include "support/CollectingPages.h"

#include <gtest/gtest.h>

using namespace sfz_tests;

namespace
{
// The save check is non-fatal, so a failed save still returns whatever text was written and the
// calling test can show it.
std::string Saved(SFZSamplerModule& m)
{
    ByteBuffer writer;
    EXPECT_TRUE(m.Save(writer, nullptr));
    return writer.ToIndentedText();
}

// Plain, case-sensitive search: a key such as "strike" is found at any depth, inside a layer as
// well as among the knobs.
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The tests finish with the module reference from one call before they make the next module.
struct KitRig : SamplerRig
{
    KitFolder kit;
    SFZSamplerModule& Fresh() { return Make(kit.kit); }
    SFZSamplerModule& From(const std::string& state) { return Make(kit.kit, state, true); }
};
} // namespace

TEST(SFZSamplerState, AFreshModuleSavesItsKnobsAndTheDefaultGroup)
{
    KitRig rig;
    const std::string text = Saved(rig.Fresh());
    for (const char* key : { "enable", "gain", "glide", "layer0", "group : \"Soft\"" })
        EXPECT_TRUE(Contains(text, key)) << key << "\n" << text;
    // Strike, pressure and brightness follow the voice until they are set, so a fresh module has
    // no value of its own to store for them. Layers 1 and 2 hold no group and are left out whole.
    for (const char* key : { "strike", "pressure", "brightness", "layer1", "layer2" })
        EXPECT_FALSE(Contains(text, key)) << key << "\n" << text;

    // Without an instrument there is no default group, so no layer is written and the selector has
    // just "-", the choice for no group.
    SamplerRig empty;
    const std::string none = Saved(empty.Make(""));
    EXPECT_FALSE(Contains(none, "layer"));
    EXPECT_EQ(empty.module->Layer(0).groupSelector->GetNumItems(), 1);
    EXPECT_EQ(empty.module->Layer(0).groupSelector->GetItemName(0), "-");
}

TEST(SFZSamplerState, LayersAndTheirStrikeBoundsComeBack)
{
    KitRig rig;
    SFZSamplerModule& m = rig.Fresh();
    // Groups count from 0 here, while the selector puts "-" first: group 1, "Hard", is selector
    // item 2, which the restored layer 2 must show below.
    ASSERT_TRUE(m.LoadGroup(2, 1, 44100));
    // Item 3 sets a lower bound of 30, ten times its index, and is saved as 30 .. 128. Item 0,
    // "ANY STRIKE", stands for a lower bound of 1.
    m.Layer(0).strikeSelector->DoAction(3);
    m.Layer(2).strikeSelector->DoAction(0);
    EXPECT_EQ(m.Layer(0).strikeSelector->GetItemName(3), "STRIKE > 30");
    EXPECT_EQ(m.Layer(2).strikeSelector->GetItemName(0), "ANY STRIKE");
    const std::string text = Saved(m);
    EXPECT_TRUE(Contains(text, "strike : 30 .. 128")) << text;

    SFZSamplerModule& back = rig.From(text);
    ASSERT_NE(back.LayerGroup(0), nullptr);
    EXPECT_EQ(back.LayerGroup(0)->label, "Soft");
    EXPECT_EQ(back.Layer(0).strikeLow.load(), 30);
    EXPECT_EQ(back.Layer(0).strikeSelector->SelectedIndex(), 3);
    ASSERT_NE(back.LayerGroup(2), nullptr);
    EXPECT_EQ(back.LayerGroup(2)->label, "Hard");
    EXPECT_EQ(back.Layer(2).strikeLow.load(), 1); // "ANY STRIKE" is not written
    EXPECT_EQ(back.LayerGroup(1), nullptr);
    EXPECT_EQ(back.Layer(2).groupSelector->SelectedIndex(), 2);
    EXPECT_EQ(back.Layer(1).groupSelector->SelectedIndex(), 0);
}

TEST(SFZSamplerState, LabelsAndStrikeTextsThatDoNotFitChangeNothing)
{
    struct Case
    {
        const char* state;
        bool layerOneLoaded;
        int strike;
    };
    // The first row shows the form that fits: the label is quoted and matches in case. A strike
    // may stand without its upper bound, and 128 is still accepted. The values 129, 0 and -5, the
    // text x40 and a number too long for an int leave the default of 1.
    const Case cases[] = {
        { "layer1 : { group : \"Hard\" }\n", true, 1 },
        { "layer1 : { group : Hard }\n", false, 1 },
        { "layer1 : { group : \"hard\" }\n", false, 1 },
        { "layer1 : { group : \"\" }\n", false, 1 },
        { "layer1 : { group : \"Ha\nrd\" }\n", false, 1 },
        { "layer1 : { strike : 128 }\n", false, 128 },
        { "layer1 : { strike : 129 .. 128 }\n", false, 1 },
        { "layer1 : { strike : 0 }\n", false, 1 },
        { "layer1 : { strike : -5 }\n", false, 1 },
        { "layer1 : { strike : x40 }\n", false, 1 },
        { "layer1 : { strike : 99999999999999999999 }\n", false, 1 },
        { "layer7 : { group : \"Hard\" }\n", false, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.state);
        // A new rig for each row keeps what one state loaded out of the next row's checks.
        KitRig rig;
        SFZSamplerModule& m = rig.From(c.state);
        EXPECT_EQ(m.LayerGroup(1) != nullptr, c.layerOneLoaded);
        EXPECT_EQ(m.Layer(1).strikeLow.load(), c.strike);
        EXPECT_EQ(m.LayerGroup(0), nullptr); // a state replaces the default group
    }
}

TEST(SFZSamplerState, StoredKnobsReplaceTheVoiceDrivenOnes)
{
    KitRig rig;
    // A stored pressure makes the knob a plain value: its kind becomes ZERO and Value() is 0.25.
    // Strike is not in the text, so it stays with the voice and is left out again on the next
    // save.
    SFZSamplerModule& m = rig.From("pressure : 0.25\ngain : 0.75\n");
    EXPECT_EQ(rig.host.Edit(SFZSamplerModule::kPressure).kind, ModulationDesc::ZERO);
    EXPECT_FLOAT_EQ(float(rig.host.Edit(SFZSamplerModule::kPressure).Value()), 0.25f);
    EXPECT_EQ(rig.host.Edit(SFZSamplerModule::kStrike).kind, ModulationDesc::STRIKE);
    const std::string text = Saved(m);
    EXPECT_TRUE(Contains(text, "pressure")) << text;
    EXPECT_FALSE(Contains(text, "strike")) << text;
}

TEST(SFZSamplerFaces, GainShowsDecibelsAndVoiceDrivenKnobsShowOnlyTheirCaption)
{
    KitRig rig;
    SFZSamplerModule& m = rig.Fresh();
    // These points lie on 20 * value - 10, so the middle of the knob leaves the level unchanged.
    for (const auto& [value, text] : { std::pair { 0.0, "-10dB" }, std::pair { 0.5, "0dB" }, std::pair { 1.0, "10dB" } })
    {
        rig.host.Edit(SFZSamplerModule::kGain).SetValue(value);
        EXPECT_EQ(m.DescribeFace(SFZSamplerModule::kGain, false).text, text);
    }
    // Untouched, pressure has no value of its own to display, so its face is a knobLabel, whereas
    // glide holds a plain value and gets a valueLabel.
    const auto pressure = m.DescribeFace(SFZSamplerModule::kPressure, false);
    EXPECT_EQ(pressure.kind, VoderirModule::ParameterFace::knobLabel);
    EXPECT_EQ(pressure.caption, "PRESSURE");
    const auto glide = m.DescribeFace(SFZSamplerModule::kGlide, false);
    EXPECT_EQ(glide.kind, VoderirModule::ParameterFace::valueLabel);
    EXPECT_EQ(glide.caption, "GLIDE");
    EXPECT_EQ(m.DescribeFace(1, false).caption, "I");
    EXPECT_EQ(m.Apperance().width, 4.0f);
}

namespace
{
// DrawControls is called through the module pointer, so the constructor makes the module before a
// test can draw the first frame.
struct PanelRig : KitRig
{
    Sprite panel;
    CollectingPages page { host };
    PanelRig()
    {
        panel.xx = 0;
        panel.yy = 0;
        panel.ww = 800;
        panel.hh = 400;
        Fresh();
    }
    void Frame(MouseState mouse = {})
    {
        // Without this, a search through the sprites could match one drawn by an earlier frame.
        host.sprites.clear();
        module->DrawControls(panel, mouse, page);
    }
    Sprite At(Bounds b) const { return panel.SubSprite(b); }
    // Plays one gesture as three frames: press, drag, release. The pointer stays at the sprite's
    // centre and dy alone carries the distance; a negative dy turns a knob up, a positive one
    // down.
    void Drag(Sprite on, int dy)
    {
        MouseState m;
        m.mx = int(on.xx + on.ww / 2);
        m.my = int(on.yy + on.hh / 2);
        MouseState press = m;
        press.pressed = press.justPressed = 1;
        Frame(press);
        MouseState drag = m;
        drag.pressed = drag.dragging = 1;
        drag.dy = dy;
        drag.ddy = float(dy);
        Frame(drag);
        MouseState release = m;
        release.dy = dy;
        release.dragRelease = 1;
        Frame(release);
    }
};

bool Near(float a, float b)
{
    return std::fabs(a - b) < 0.01f;
}
} // namespace

TEST(SFZSamplerPanel, ZoneMapsDrawOneRectanglePerRegionInItsKeyColour)
{
    PanelRig rig;
    rig.Frame();
    const Sprite map = rig.At(Bounds { 0.265f, 0.21f, 0.47f, 0.07f });
    // The Soft group's first region: keys 40..47, velocities 1..127, key centre 46 (a black key).
    const float x = (20 + 0.33f) / 101.0f, w = (7 + 1 - 0.67f) / 101.0f, h = 124.0f / 127.0f;
    // Eight keys cover columns 20 to 28 of 101. About a third of a column stays free on each side,
    // hence the start at 20.33 and the width of 7.33. In height, 2/127 comes before the rectangle
    // and 1/127 after it, which leaves 124/127.
    const Sprite expected = map.SubSprite(Bounds { x, 1.0f - 1.0f / 127.0f - h, w, h });
    bool found = false;
    for (const Sprite& s : rig.host.sprites)
        found = found || (Near(s.xx, expected.xx) && Near(s.ww, expected.ww) && Near(s.yy, expected.yy) && Near(s.hh, expected.hh));
    EXPECT_TRUE(found);
    // The key colours: panel grey - 0.1 for black keys, + 0.1 for white ones.
    const auto& layer = rig.module->Layer(0);
    EXPECT_FALSE(static_cast<SecretTexture*>(layer.blackKeyTexture)->IsEmpty());
    EXPECT_FALSE(static_cast<SecretTexture*>(layer.whiteKeyTexture)->IsEmpty());
}

TEST(SFZSamplerPanel, AClickOnAGroupSelectorOpensOneListPage)
{
    PanelRig rig;
    const Sprite selector = rig.At(Bounds { 0.26f, 0.33f, 0.48f, 0.09f }); // layer 1
    MouseState click;
    click.mx = int(selector.xx + selector.ww / 2);
    click.my = int(selector.yy + selector.hh / 2);
    click.click = 1;
    rig.Frame(click);
    // The click may be held as a request for layer 1 and answered by the next frame. Either way
    // the request must end at -1, and a further idle frame must not open a second page.
    if (rig.module->GetOpenListRequest() == 1)
        rig.Frame();
    EXPECT_EQ(rig.page.GetPendingOpenCount(), 1u);
    EXPECT_EQ(rig.module->GetOpenListRequest(), -1);
    rig.Frame();
    EXPECT_EQ(rig.page.GetPendingOpenCount(), 1u);
}

TEST(SFZSamplerPanel, AVoiceKnobTurnedToZeroFollowsTheVoiceAgain)
{
    PanelRig rig;
    const Sprite pressure = rig.At(Bounds { 0.0f, 0.33f, 0.25f, 0.22f }).FitAspect(1.0f);
    rig.Drag(pressure, -40);
    EXPECT_EQ(rig.host.Edit(SFZSamplerModule::kPressure).kind, ModulationDesc::ZERO);
    EXPECT_GT(rig.host.Edit(SFZSamplerModule::kPressure).Value(), 0.0);
    // The distance is large enough to bring the knob down to 0, where a voice-driven knob gives up
    // its plain value and takes its source back.
    rig.Drag(pressure, 4000);
    EXPECT_EQ(rig.host.Edit(SFZSamplerModule::kPressure).kind, ModulationDesc::PRESSURE);
    // GLIDE stays a plain value at 0.
    const Sprite glide = rig.At(Bounds { 0.0f, 0.77f, 0.25f, 0.22f }).FitAspect(1.0f);
    rig.Drag(glide, 4000);
    EXPECT_EQ(rig.host.Edit(SFZSamplerModule::kGlide).kind, ModulationDesc::ZERO);
    EXPECT_EQ(rig.host.Edit(SFZSamplerModule::kGlide).Value(), 0.0);
}

// Saved states mutated byte by byte (seeded): a state text never crashes the reader, and what it
// loads is one of the instrument's groups or nothing.
TEST(SFZSamplerState, MutatedStateTextsLoadAGroupOrNothing)
{
    KitRig rig;
    SFZSamplerModule& m = rig.Fresh();
    ASSERT_TRUE(m.LoadGroup(1, 1, 44100));
    m.Layer(1).strikeSelector->DoAction(4);
    const std::string saved = Saved(m);
    // With a fixed seed and unsigned arithmetic that wraps at 32 bits, each run makes the same
    // texts, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    const char alphabet[] = "\"{}:.\n 0123456789-layer0groupstrike\x01\xff";
    for (int round = 0; round < 60; ++round)
    {
        std::string text = saved;
        // One to six edits: round 5 makes six and round 6 starts again with one.
        for (int k = 0; k < 1 + round % 6; ++k)
        {
            // The + 1 lets an insert land at the very end and avoids a modulo by zero if the text
            // is empty. At the end there is nothing to erase or overwrite, so those two cases test
            // the position.
            const size_t at = next() % (text.size() + 1);
            switch (next() % 3)
            {
            case 0: text.insert(at, 1, alphabet[next() % (sizeof alphabet - 1)]); break;
            case 1: if (at < text.size()) text.erase(at, 1); break;
            default: if (at < text.size()) text[at] = alphabet[next() % (sizeof alphabet - 1)]; break;
            }
        }
        SCOPED_TRACE(text);
        SFZSamplerModule& back = rig.From(text);
        for (int layer = 0; layer < SFZSamplerModule::kLayers; ++layer)
        {
            if (const auto g = back.LayerGroup(layer))
                EXPECT_TRUE(g->label == "Soft" || g->label == "Hard");
            const int low = back.Layer(layer).strikeLow.load();
            EXPECT_TRUE(low >= 1 && low <= 128) << low;
        }
    }
}

// A group label holding quotes and a brace is an unmatched label when read back; the rest of the
// state reads back unharmed.
TEST(SFZSamplerState, ALabelWithQuotesAndABraceLeavesTheRestOfTheStateReadable)
{
    KitRig rig;
    // The label holds text that would close the layer and set glide to 0.9 if it were read as
    // state.
    WriteText(rig.kit.scratch.Path("Quote.sfz"), "<group> group_label=Say \"hi\" } glide : 0.9\n<region> "
                                                 "sample=samples/a3.wav lokey=0 hikey=127 lovel=1 hivel=127 pitch_keycenter=58\n");
    SFZSamplerModule& m = rig.Make(rig.kit.scratch.Path("Quote.sfz"));
    ASSERT_NE(m.LayerGroup(0), nullptr);
    m.Layer(0).strikeSelector->DoAction(2);
    rig.host.Edit(SFZSamplerModule::kGlide).SetValue(0.25);
    const std::string text = Saved(m);
    SFZSamplerModule& back = rig.Make(rig.kit.scratch.Path("Quote.sfz"), text, true);
    EXPECT_FLOAT_EQ(float(rig.host.Edit(SFZSamplerModule::kGlide).Value()), 0.25f) << text;
    EXPECT_EQ(back.Layer(0).strikeLow.load(), 20) << text;
}
