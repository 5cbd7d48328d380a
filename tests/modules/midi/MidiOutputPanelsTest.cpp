// The panels of the MIDI output family on a recording host: the base's selectors, knobs, caption
// and bars; the hosted plug-in module's programs, knob grid and placeholders; "MIDI Output"'s
// ports and track caption; the amp extension's pointer and markers.
#include "MidiOutputPanels.h"
#include "TestParameters.h"

#include "modules/framework/GlobalFPS.h"
#include "modules/midi/ExternalVSTModule.h"
#include "modules/midi/MIDIOutputModule.h"
#include "modules/midi/RemoteVSTModule.h"

#include <gtest/gtest.h>

using namespace midi_tests;
using namespace midi_panel_tests;

namespace midi_output_panels_test
{
// The family's base with no delivery of its own.
struct BareOutput final : AbstractMIDIOutputModule
{
    // The smallest module that can be built from the base: its delivery does nothing, so what the
    // tests see drawn comes from the base alone.
    explicit BareOutput(ModuleAPI& api) : AbstractMIDIOutputModule(api, true) { CreateProcessor(); }
    void DeliverMIDI(SignalBuffer&, const VoderirFrame&, const juce::MidiBuffer&, juce::MidiBuffer&) override {}
};

// A hosted plug-in module with its recording plug-in, page and frame source. The module keeps
// working with the API and the plug-in passed to it, so both are declared before it and are
// destroyed after it.
struct HostedPanel
{
    PanelAPI api;
    RecordingPlugin plugin { 2 };
    std::unique_ptr<ExternalVSTModule> module;
    PanelFrames frames { api };
    ::FrameSource source;

    explicit HostedPanel(bool midi = true, int programs = 3)
    {
        // The plug-in is set up before the module is built, so the constructor already meets the
        // chosen MIDI input and program count.
        plugin.midiIn = midi;
        plugin.programCount = programs;
        module = std::make_unique<ExternalVSTModule>(api, &plugin, 2, 2, midi, true, LoadData {});
        module->SetSampleRate(false, 44100, 128);
        Publish(api);
    }
    void Block()
    {
        // Commits the edits made by the panel first, so that the block that follows works with
        // them.
        Publish(api);
        RunBlock(*module, source);
    }
};
}
using namespace midi_output_panels_test;

TEST(MidiOutputPanels, TheBaseRegistersTheChannelOnlyInLegacyAndDrawsItsSelectorsKnobsAndBars)
{
    PanelAPI api;
    BareOutput module(api);
    Publish(api);
    PanelFrames frames(api);
    frames.Draw(module);
    EXPECT_EQ(api.Widget(AbstractMIDIOutputModule::kChannel), nullptr) << "MPE has no channel";
    for (int p = 2; p <= 5; ++p)
        EXPECT_NE(api.Widget(p), nullptr) << p;
    EXPECT_TRUE(api.Holds("MIDI MPE"));
    EXPECT_TRUE(api.Holds("CHANNEL PRESSURE"));
    EXPECT_TRUE(api.Holds("BEND RANGE 48"));
    EXPECT_FALSE(api.Holds("NO LIFT-OFF PRESSURE")) << "the lift-off selector is never drawn";

    // Collects the left edges of the sprites drawn with the separator texture, as fractions of the
    // panel width.
    std::vector<float> bars;
    for (const auto& d : api.DrawnWith(module.SeparatorTexture()))
        bars.push_back(frames.RelativeX(d.sprite));
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_NEAR(bars[0], 0.2425f, 0.003f);
    EXPECT_NEAR(bars[1], 0.75f, 0.003f);

    // Each Draw clears the recorded widgets first, so the channel found below was registered by
    // this frame. Textures are kept from frame to frame, so Holds also sees text from earlier
    // frames.
    module.Format().Set(0);
    frames.Draw(module);
    ASSERT_NE(api.Widget(AbstractMIDIOutputModule::kChannel), nullptr) << "legacy shows the channel";
    EXPECT_TRUE(api.Holds("CHANNEL 1"));

    struct Case
    {
        AbstractMIDIOutputModule::Selector& selector;
        int index;
        const char* text;
    };
    // Items outside a list have a fallback name: empty for the format, a dash for the bend range,
    // aftertouch and release pressure. Inside the list, bend range item 5 reads 12 and channel
    // item 15 reads 16.
    const Case cases[] = {
        { module.Format(), 3, "" },       { module.Format(), -1, "" },        { module.Format(), 1, "MIDI 1.0 MULTI-CHANNEL" },
        { module.BendRange(), 9, "-" },    { module.BendRange(), 5, "BEND RANGE 12" },
        { module.Aftertouch(), 3, "-" },   { module.Aftertouch(), 2, "AFTER TOUCH" },
        { module.ReleasePressure(), 2, "-" }, { module.Channel(), 15, "CHANNEL 16" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.selector.GetItemName(c.index), c.text) << c.index;
    // The reel's choice is the selector's own.
    module.BendRange().DoAction(5);
    // No block or commit has run since the choice, so the selector sets the processor's range
    // directly.
    EXPECT_EQ(module.Processor().bendRange.load(), 12);
    EXPECT_EQ(module.BendRange().SelectedIndex(), 5);
}

// Turns each of the base's four knobs while it holds a plain value and checks which kind of source
// it becomes.
TEST(MidiOutputPanels, AKnobTurnedWhilePlainBecomesASourceOfItsKindAgain)
{
    PanelAPI api;
    BareOutput module(api);
    ModulationDesc* edit = api.GetRenderModulations(0);
    for (int p : { 2, 3, 4, 5 })
    {
        // ZERO with a value of its own is the plain state that a knob starts from here.
        edit[p] = ModulationDesc(ModulationDesc::ZERO);
        edit[p].SetValue(0.3);
    }
    PanelFrames frames(api);
    frames.Draw(module);
    // Listed in the order of parameters 2 to 5, hence the index p - 2 below. The last one stays
    // plain.
    const ModulationDesc::Kind expected[] = { ModulationDesc::STRIKE, ModulationDesc::PRESSURE,
                                              ModulationDesc::BRIGHTNESS, ModulationDesc::ZERO };
    for (int p : { 2, 3, 4, 5 })
    {
        // Copied by value, because the next Draw clears the widget list that the record lives in.
        const Sprite knob = api.Widget(p)->sprite;
        // A fresh pointer state drops the drag that the previous knob ended with.
        frames.mouse = MouseState {};
        frames.mouse.mx = int(knob.xx + knob.ww / 2), frames.mouse.my = int(knob.yy + knob.hh / 2);
        // The press gets a frame of its own before any movement, so the knob under the pointer is
        // taken hold of first. Draw then clears justPressed but leaves pressed set for the drag.
        frames.mouse.pressed = frames.mouse.justPressed = 1;
        frames.Draw(module);
        frames.mouse.dragging = 1, frames.mouse.dy = -40;
        frames.Draw(module);
        EXPECT_EQ(edit[p].kind, expected[p - 2]) << p;
    }
}

TEST(MidiOutputPanels, ParameterFacesCarryTheirCaptionsAndCablesShowKnobLabels)
{
    PanelAPI api;
    BareOutput module(api);
    struct Case
    {
        int parameter;
        bool cable;
        const char* text; // held by the face, or nullptr for an empty face
    };
    // The plain rows for parameters 2 and 5 stand before their cable rows, because no case removes
    // a connection once it is made.
    const Case cases[] = {
        { 2, false, "STRIKE" }, { 3, false, "PRESSURE" }, { 4, false, "CC 74" }, { 5, false, "GLIDE" },
        { 2, true, "STRIKE" },  { 5, true, "GLIDE" },     { 12, false, nullptr },
    };
    for (const Case& c : cases)
    {
        // A new texture for each case, so no caption can be left over from the one before.
        SecretTexture face;
        if (c.cable)
            api.Connect(1, 0, 0, c.parameter);
        else
            api.GetRenderModulations(0)[c.parameter].SetValue(0.5);
        module.DrawParameter(c.parameter, &face, false);
        if (c.text != nullptr)
            EXPECT_TRUE(face.ContainsText(c.text)) << c.parameter << (c.cable ? " cable" : "");
        else
            EXPECT_TRUE(face.IsEmpty()) << "knob slot " << c.parameter << " without a widget";
    }
}

// Follows a program choice from the reel to the plug-in: the panel only records it, and the next
// audio block carries it out.
TEST(MidiOutputPanels, HostedProgramsOpenTheEditorAndReachThePluginAtTheNextBlockStart)
{
    // Without programs the reel still has one item, and a click on it sends the host a command of
    // kind 0.
    HostedPanel none(true, 0);
    ASSERT_EQ(none.module->Programs().GetNumItems(), 1);
    EXPECT_EQ(none.module->Programs().GetItemName(0), "SHOW EDITOR");
    none.frames.ClickAt(*none.module, 0.5f, 0.2f);
    ASSERT_EQ(none.api.commands.size(), 1u);
    EXPECT_EQ(none.api.commands[0].kind, 0);
    EXPECT_EQ(none.api.commands[0].text, "");

    HostedPanel three;
    three.plugin.programNames = { "Warm", "Cold", "Bright" };
    // Built again after the names were set, so that the constructor sees them.
    three.module = std::make_unique<ExternalVSTModule>(three.api, &three.plugin, 2, 2, true, true, LoadData {});
    three.frames.Draw(*three.module);
    EXPECT_TRUE(three.api.Holds("Warm"));
    // The reel dragged up by two items and let go comes to rest on the third.
    PanelFrames& f = three.frames;
    f.mouse.mx = int(f.panel.ww * 0.5f), f.mouse.my = int(f.panel.hh * 0.2f);
    // Press without movement first, then drag in the frames that follow.
    f.mouse.pressed = f.mouse.justPressed = 1;
    f.Draw(*three.module);
    f.mouse.dragging = 1;
    for (int step = 1; step <= 10; ++step)
    {
        // An item is 0.21 of the panel height, 63 of 300 pixels. Ten frames of -12.6 pixels add up
        // to -126, which is two items. ddy is the movement in one frame, and dy the distance from
        // the press.
        f.mouse.ddy = -0.21f * f.panel.hh * 2.0f / 10.0f;
        f.mouse.dy = int(f.mouse.ddy * float(step));
        f.Draw(*three.module);
    }
    // The release is signalled for a single frame and cleared after it, as a second one would look
    // like another release.
    f.mouse.dragging = 0, f.mouse.pressed = 0, f.mouse.dragRelease = 1, f.mouse.ddy = 0.0f;
    f.Draw(*three.module);
    f.mouse.dragRelease = 0, f.mouse.dy = 0, f.mouse.ddy = 0.0f;
    // The reel needs some frames to come to rest. The limit of 200 makes a reel that never arrives
    // fail at the check below instead of hanging the test.
    for (int i = 0; i < 200 && three.module->Programs().SelectedIndex() != 2; ++i)
        f.Draw(*three.module);
    ASSERT_EQ(three.module->Programs().SelectedIndex(), 2);
    EXPECT_EQ(three.plugin.program, 0) << "not from the render thread";
    three.Block();
    ASSERT_FALSE(three.plugin.programAtBlock.empty());
    // The plug-in notes its program as each block reaches it, so this shows that the change came
    // before the block was processed and not after it.
    EXPECT_EQ(three.plugin.programAtBlock.back(), 2);
    EXPECT_EQ(three.module->Programs().SelectedIndex(), 2);
}

TEST(MidiOutputPanels, WithoutMidiTheHostedPanelIsTwoWideItsKnobsSpanItAndALongPressUnbinds)
{
    HostedPanel rig(false);
    EXPECT_EQ(rig.module->Apperance().width, 2.0f);
    // Knob slots map to parameters from 10 upwards: slot 0 is parameter 10 and slot 1 is parameter
    // 11.
    rig.module->AssignCC(0, 7);
    rig.module->AssignCC(1, 8);
    rig.frames.Draw(*rig.module);
    // The selector is recognised by its place and size alone, in fractions of the panel. The
    // tolerance of 0.002 is under one pixel on a panel of 400 by 300.
    bool selectorAt = false;
    for (const auto& d : rig.api.drawn)
        if (std::abs(rig.frames.RelativeX(d.sprite) - 0.04f) < 0.002f && std::abs(rig.frames.RelativeY(d.sprite) - 0.11f) < 0.002f
            && std::abs(d.sprite.ww / rig.frames.panel.ww - 0.92f) < 0.002f && std::abs(d.sprite.hh / rig.frames.panel.hh - 0.21f) < 0.002f)
            selectorAt = true;
    EXPECT_TRUE(selectorAt) << "the program selector across the panel";
    ASSERT_NE(rig.api.Widget(10), nullptr);
    ASSERT_NE(rig.api.Widget(11), nullptr);
    // The two knobs lie in different halves, so they spread over the narrow panel.
    EXPECT_LT(rig.frames.RelativeX(rig.api.Widget(10)->sprite), 0.25f);
    EXPECT_GT(rig.frames.RelativeX(rig.api.Widget(11)->sprite), 0.5f);

    const Sprite knob = rig.api.Widget(10)->sprite;
    rig.frames.mouse.mx = int(knob.xx + knob.ww / 2), rig.frames.mouse.my = int(knob.yy + knob.hh / 2);
    rig.frames.mouse.pressed = 1;
    // The hold time counts frames, so the frame rate's worth of them is about one second. The
    // floor of 2 keeps the hold longer than a single frame if the rate is very low.
    rig.frames.mouse.timeHeld = std::max(2, int(globalFPS.load()));
    rig.frames.Draw(*rig.module);
    EXPECT_FALSE(rig.module->HasKnob(0));
    EXPECT_EQ(rig.module->Binding(0), AbstractMIDIOutputModule::kUnbound);
    // Unbinding also sets the parameter back to 0 and asks the host to remove its cable, so a
    // later binding of the slot does not start from old values.
    EXPECT_EQ(rig.api.GetRenderModulations(0)[10].Value(), 0.0);
    EXPECT_NE(std::find(rig.api.disconnects.begin(), rig.api.disconnects.end(), std::make_pair(10, 0)),
              rig.api.disconnects.end());
    EXPECT_TRUE(rig.module->HasKnob(1)) << "only the pressed knob";
}

TEST(MidiOutputPanels, KnobTurnsReachThePluginThroughTheQueueAndEmptySlotsOfferTheirPage)
{
    HostedPanel rig;
    // The plug-in must own the parameter before the slot is bound to it by index.
    rig.plugin.addHostedParameter(Parameter("Cutoff", 0.1f));
    rig.module->AssignParameter(0, 0, "Cutoff", 0.1f);
    rig.frames.Draw(*rig.module);
    EXPECT_TRUE(rig.api.Holds("?")) << "placeholders of the empty slots";
    const Sprite knob = rig.api.Widget(10)->sprite;
    rig.frames.mouse.mx = int(knob.xx + knob.ww / 2), rig.frames.mouse.my = int(knob.yy + knob.hh / 2);
    rig.frames.mouse.pressed = rig.frames.mouse.justPressed = 1;
    rig.frames.Draw(*rig.module);
    // Dragging upwards, which is negative y, raises the value.
    rig.frames.mouse.dragging = 1, rig.frames.mouse.dy = -60;
    rig.frames.Draw(*rig.module);
    const float turned = float(rig.api.GetRenderModulations(0)[10].Value());
    EXPECT_GT(turned, 0.1f);
    // The drawing code has changed the edit table only. The plug-in still holds its old value
    // until a block runs.
    EXPECT_EQ(rig.plugin.getParameters()[0]->getValue(), 0.1f) << "not from the render thread";
    // The block commits the edit table and then passes the new value on to the plug-in.
    rig.Block();
    EXPECT_FLOAT_EQ(rig.plugin.getParameters()[0]->getValue(), turned);

    // Slot 1's "?" (the cell right of slot 0) opens its assignment page.
    rig.frames.mouse = MouseState {};
    rig.frames.ClickAt(*rig.module, 0.625f, 0.44f);
    EXPECT_EQ(rig.frames.page.GetPendingOpenCount(), 1u);
    EXPECT_EQ(rig.module->AssigningSlot(), 1);
}

TEST(MidiOutputPanels, TheCaptionShowsOnlyAtWidthFourWithMidiAndAPlugin)
{
    // Both rigs host a plug-in and differ only in MIDI, which also decides the width. The third
    // module further down has MIDI output but no plug-in, so each condition is missing once.
    HostedPanel midi, plain(false);
    for (HostedPanel* rig : { &midi, &plain })
        rig->module->PaintBackground("Recorder");
    EXPECT_TRUE(midi.module->CaptionTexture()->ContainsText(ExternalVSTModule::kCaption));
    EXPECT_FALSE(plain.module->CaptionTexture()->ContainsText(ExternalVSTModule::kCaption));

    PanelAPI api;
    VoderirEngine engine { nullptr };
    FakePorts ports;
    MIDIOutputModule output(api, engine, LoadData {}, ports);
    output.PaintBackground("MIDI Output");
    EXPECT_FALSE(output.CaptionTexture()->ContainsText(ExternalVSTModule::kCaption)) << "no plug-in";
}

TEST(MidiOutputPanels, MidiOutputShowsItsPortsOrTheTrackCaptionLitByItsMidi)
{
    PanelAPI api;
    VoderirEngine engine { nullptr };
    FakePorts ports;
    ports.names = { "LoopMidi Port", "Synth" };
    MIDIOutputModule output(api, engine, LoadData {}, ports);
    output.SetSampleRate(false, 44100, 128);
    Publish(api);
    PanelFrames frames(api);
    frames.Draw(output);
    ASSERT_NE(output.Ports(), nullptr);
    EXPECT_TRUE(api.Holds("LoopMidi Port")) << "the selector shows the open loopback port";
    // Item 0 is "No MIDI Output", so the first port is item 1. It was opened without a choice by
    // the user, and it is the only one open.
    EXPECT_EQ(output.Ports()->SelectedIndex(), 1);
    EXPECT_EQ(output.OpenPortNames().size(), 1u);
    output.Ports()->DoAction(0);
    EXPECT_TRUE(output.OpenPortNames().empty()) << "\"No MIDI Output\" closes every port";
    EXPECT_EQ(output.SelectedPort(), MIDIOutputModule::kNoOutput);
    frames.ClickAt(output, 0.5f, 0.2f);
    EXPECT_EQ(frames.page.GetPendingOpenCount(), 1u) << "a click opens the full-page list";

    // A port that comes along: the reel under the pointer stops and is drawn anew with it.
    ports.names.push_back("Expander");
    // Changing the fake list is not enough: the module takes in the new names when it is told to
    // refresh.
    output.RefreshOutputDevices();
    // Puts the reel into the state of one already drawn and still spinning. This happens after the
    // refresh, so the changes checked below must come from Meter.
    output.Ports()->initialised = true;
    output.Ports()->scroller.speed = 5.0;
    const Sprite band = Sprite(PanelFrames::kWidth, PanelFrames::kHeight).SubSprite(Bounds { 0.3f, 0.15f, 0.3f, 0.1f });
    // Two pixels inside the band, which starts at 120, 45, so the pointer counts as being over the
    // selector.
    frames.mouse.mx = int(band.xx + 2), frames.mouse.my = int(band.yy + 2);
    // Meter both answers whether the pointer is over the reel and reacts to the changed list, so
    // the two checks after it depend on this call.
    EXPECT_EQ(output.Ports()->Meter(band, frames.mouse), 1.0f);
    EXPECT_FALSE(output.Ports()->initialised);
    EXPECT_EQ(output.Ports()->scroller.speed, 0.0);
    // Item 3 is the third port, again because item 0 means no output.
    EXPECT_EQ(output.Ports()->GetItemName(3), "Expander");

    PanelAPI plugInApi;
    // Set before the module is built, as the constructor decides whether there is a port selector
    // at all.
    plugInApi.hostInfo.hostKind = HostInfo::vst3;
    MIDIOutputModule track(plugInApi, engine, LoadData {}, ports);
    track.SetSampleRate(false, 44100, 128);
    Publish(plugInApi);
    EXPECT_EQ(track.Ports(), nullptr);
    // The caption is painted with the background, so this has to run before the lamp can be looked
    // for.
    track.PaintBackground("MIDI Output");
    EXPECT_TRUE(plugInApi.Holds(MIDIOutputModule::kToTrack));
    PanelFrames trackFrames(plugInApi);
    ::FrameSource source;
    // Draws a new frame and returns the lamp value of the caption's sprite. The result of -1 means
    // that the caption was not drawn, which keeps that case apart from a dark lamp at 0.
    const auto lamp = [&] {
        trackFrames.Draw(track);
        for (const auto& d : plugInApi.drawn)
            if (d.texture != nullptr && d.texture->ContainsText(MIDIOutputModule::kToTrack))
                return d.meter;
        return -1.0f;
    };
    RunBlock(track, source); // the first block carries the resets
    EXPECT_EQ(lamp(), 1.0f);
    RunBlock(track, source);
    EXPECT_EQ(lamp(), 0.0f) << "a block without MIDI";
    // A starting note is the MIDI that lights the lamp again, which shows that it follows each
    // block and is not just lit once.
    Start(source, 7, 57.0f, 100.0f, 100.0f);
    RunBlock(track, source);
    EXPECT_EQ(lamp(), 1.0f);
}

TEST(MidiOutputPanels, TheAmpExtensionSendsThePointerAndMarksThePointsOfItsAnswers)
{
    PanelAPI api;
    RecordingPlugin plugin(2, "Halvard AMP");
    RemoteVSTModule module(api, &plugin, 2, 2, true, LoadData {});
    module.SetSampleRate(false, 44100, 128);
    Publish(api);
    PanelFrames frames(api);
    ::FrameSource source;
    // The pointer lies outside the 400 by 300 panel on both axes and is held to the ends of the
    // range, 0 and 127.
    frames.mouse.mx = -20, frames.mouse.my = 400;
    frames.Draw(module);
    EXPECT_EQ(module.PointerX(), 0);
    EXPECT_EQ(module.PointerY(), 127);
    // Half the height is 150 / 300 * 127 = 63.5, which rounds up to 64.
    frames.mouse.mx = 500, frames.mouse.my = 150;
    frames.Draw(module);
    EXPECT_EQ(module.PointerX(), 127);
    EXPECT_EQ(module.PointerY(), 64);

    // Draws a frame and returns the centres of the markers. They share a texture with the
    // separator bars, so sprites of at most 20 of 400 pixels in width are left out. Adding 0.05
    // moves from a marker's corner to its centre.
    const auto markers = [&] {
        frames.Draw(module);
        std::vector<std::pair<float, float>> found;
        for (const auto& d : api.DrawnWith(module.SeparatorTexture()))
            if (d.sprite.ww > 0.05f * frames.panel.ww) // not the thin bars
                found.push_back({ frames.RelativeX(d.sprite) + 0.05f, frames.RelativeY(d.sprite) + 0.05f });
        return found;
    };
    // Builds a system exclusive message whose payload lies between F0 and F7, so payload byte 4 is
    // index 5 of the message. With a payload of 5 or less the y byte would land on the closing F7
    // or beyond it, hence the condition.
    auto answer = [](uint8_t x, uint8_t y, int payload) {
        std::vector<uint8_t> m(size_t(payload + 2), 0);
        m.front() = 0xF0, m.back() = 0xF7;
        if (payload > 5)
            m[1 + 4] = x, m[1 + 5] = y;
        return m;
    };
    // Payloads of exactly 10 bytes are taken as points. The two of 9 and 11 bytes carry
    // coordinates as well, but must be ignored.
    plugin.answer = { answer(0, 0, 10), answer(127, 127, 10), answer(64, 32, 10), answer(5, 5, 9), answer(6, 6, 11) };
    RunBlock(module, source);
    const auto three = markers();
    ASSERT_EQ(three.size(), 3u);
    // The markers keep the order of the answers, so index 1 is the point 127, 127 at the far edge
    // and index 2 is 64, 32, whose height is 32 / 127, about 0.25.
    EXPECT_NEAR(three[1].first, 1.0f, 0.01f);
    EXPECT_NEAR(three[2].second, 32.0f / 127.0f, 0.01f);
    plugin.answer = { answer(10, 10, 10) };
    RunBlock(module, source);
    EXPECT_EQ(markers().size(), 1u) << "the next block replaces them";
}
