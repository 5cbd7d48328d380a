// The two diagnostic output modules: the troubleshooter shows channels 1 to 8 of the rack's MIDI
// as rings over its keys; "Network" translates the frame and sends nothing, keeping no state.
#include "MidiOutputPanels.h"

#include "app/ByteBuffer.h"
#include "modules/midi/MIDITroubleshootModule.h"
#include "modules/midi/NetworkModule.h"

#include <gtest/gtest.h>

using namespace midi_tests;
using namespace midi_panel_tests;

namespace midi_diagnostic_modules_test
{
// Puts the messages at sample 0. A MidiBuffer keeps events of equal time in the order they were
// added, so the module meets them as the test lists them, which matters where a later message
// could overwrite an earlier one.
juce::MidiBuffer Messages(std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer b;
    for (const auto& m : messages)
        b.addEvent(m, 0);
    return b;
}

// Hands the messages straight to the module's delivery step with an empty frame, so the output
// processor has no part in what the tests read back. Whatever the module writes to the outgoing
// buffer is dropped.
void Deliver(MIDITroubleshootModule& module, const juce::MidiBuffer& midi)
{
    SignalBuffer audio(128);
    juce::MidiBuffer out;
    module.DeliverMIDI(audio, VoderirFrame {}, midi, out);
}

// Centre and half extents of a ring's points.
struct Ring
{
    float x, y, rx, ry;
};
// Takes the bounding box of interleaved x, y pairs and halves it. The start values lie far outside
// a panel's 0 to 1 range, so the first point replaces them. An empty list would give half extents
// of -1e9, hence the check on the point count before this is called.
Ring Measure(const std::vector<float>& p)
{
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (size_t i = 0; i + 1 < p.size(); i += 2)
    {
        x0 = std::min(x0, p[i]), x1 = std::max(x1, p[i]);
        y0 = std::min(y0, p[i + 1]), y1 = std::max(y1, p[i + 1]);
    }
    return { (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2 };
}
}
using namespace midi_diagnostic_modules_test;

TEST(MidiTroubleshooter, ShowsChannelsOneToEightAsRingsOfVelocityAndPressure)
{
    PanelAPI api;
    MIDITroubleshootModule module(api);
    Publish(api);
    PanelFrames frames(api);
    EXPECT_EQ(module.Apperance().width, MIDITroubleshootModule::kPanelWidth);
    EXPECT_TRUE(module.Apperance().colour == Color(0xFF202020));

    // Channel 2 gets a note, pressure and brightness. Two messages must leave no trace: the note
    // on channel 9, and the poly aftertouch of 30, which comes after the channel pressure of 64
    // and would replace it if it were read.
    Deliver(module, Messages({ juce::MidiMessage::noteOn(2, 57, uint8_t(127)), juce::MidiMessage::channelPressureChange(2, 64),
                               juce::MidiMessage::controllerEvent(2, 74, 127), juce::MidiMessage::noteOn(9, 60, uint8_t(100)),
                               juce::MidiMessage::aftertouchChange(2, 57, 30) }));
    frames.Draw(module);
    ASSERT_EQ(api.lines.size(), 2u) << "channel 9 is not shown";
    EXPECT_EQ(api.lines[0].colour, MIDITroubleshootModule::kVelocityColour);
    EXPECT_FLOAT_EQ(api.lines[0].thickness, 0.005f);
    EXPECT_EQ(api.lines[1].colour, MIDITroubleshootModule::kPressureColour);
    EXPECT_FLOAT_EQ(api.lines[1].thickness, 0.015f);
    // 32 floats are 16 points of x and y.
    ASSERT_EQ(api.lines[0].points.size(), 32u);
    const Ring velocity = Measure(api.lines[0].points), pressure = Measure(api.lines[1].points);
    EXPECT_NEAR(velocity.x, 0.797f, 0.002f) << "A3 on its key column";
    EXPECT_NEAR(velocity.y, 0.33f, 0.003f) << "lifted by brightness 127";
    EXPECT_NEAR(velocity.ry, 0.099f, 0.001f);
    // The ring is three times as high as it is wide in panel fractions.
    EXPECT_NEAR(velocity.rx, 0.099f / 3.0f, 0.001f);
    // The radius grows with the value: velocity 127 gives 0.099, so pressure 64 gives 0.099 * 64 /
    // 127, about 0.05.
    EXPECT_NEAR(pressure.ry, 0.05f, 0.001f);
    EXPECT_EQ(module.Pressure(2), 64.0f) << "poly aftertouch is not shown";

    // The release velocity is not zero, so the empty drawing below shows that the rings depend on
    // the note being held and not on the stored velocity, which becomes 20.
    Deliver(module, Messages({ juce::MidiMessage::noteOff(2, 57, uint8_t(20)) }));
    frames.Draw(module);
    EXPECT_TRUE(api.lines.empty()) << "the rings go with the note";
    EXPECT_EQ(module.Velocity(2), 20.0f);
    EXPECT_EQ(module.Brightness(2), 127.0f) << "kept after the note";
}

TEST(MidiTroubleshooter, BendsFollowTheBendRangeAndLegacyChannelTenIsNotShown)
{
    PanelAPI api;
    MIDITroubleshootModule module(api);
    Publish(api);
    struct Case
    {
        int rangeItem, wheel;
        float semitones;
    };
    // The wheel is centred on 8192 and scaled by the range: item 8 is 48 semitones, so 16383 gives
    // 8191 / 8192 * 48 = 47.994 and 0 gives exactly -48. Item 0 bends nothing, and item 5 is 12
    // semitones.
    const Case cases[] = { { 8, 16383, 47.994f }, { 8, 8192, 0.0f }, { 8, 0, -48.0f }, { 0, 16383, 0.0f }, { 5, 0, -12.0f } };
    for (const Case& c : cases)
    {
        module.BendRange().Set(c.rangeItem);
        Deliver(module, Messages({ juce::MidiMessage::pitchWheel(3, c.wheel) }));
        EXPECT_NEAR(module.Bend(3), c.semitones, 0.001f) << c.rangeItem << " " << c.wheel;
    }

    // Through the output processor: legacy on channel 10 leaves every channel empty.
    module.BendRange().Set(8);
    module.Format().Set(0);
    // Selector items count from 0, so item 9 is MIDI channel 10, outside the eight channels that
    // the module shows.
    module.Channel().Set(9);
    Publish(api);
    module.SetSampleRate(false, 44100, 128);
    ::FrameSource source;
    Start(source, 3, 57.0f, 100.0f, 100.0f);
    for (int i = 0; i < 3; ++i)
        RunBlock(module, source);
    for (int c = 1; c <= 8; ++c)
        EXPECT_EQ(module.Note(c), 0.0f) << c;
    module.Channel().Set(1);
    Publish(api);
    // The old voice ends and a block runs before the next one starts, so the note read at the end
    // can come only from voice 4, sent after the channel changed.
    source.End(3);
    RunBlock(module, source);
    Start(source, 4, 57.0f, 100.0f, 100.0f);
    RunBlock(module, source);
    EXPECT_EQ(module.Note(2), 57.0f) << "legacy channel 2 is";
}

TEST(NetworkModule, SendsNothingStaysOnNoOutputAndForgetsItsFormat)
{
    PanelAPI api;
    NetworkModule module(api);
    module.SetSampleRate(false, 44100, 128);
    Publish(api);
    EXPECT_EQ(module.Destination().GetItemName(0), "No Output");
    EXPECT_EQ(module.Destination().GetNumItems(), 4);
    EXPECT_EQ(module.Destination().GetItemName(4), "");
    // Picking an item that exists still leaves the selection on item 0.
    module.Destination().DoAction(2);
    EXPECT_EQ(module.Destination().SelectedIndex(), 0);

    PanelFrames frames(api);
    frames.Draw(module);
    EXPECT_TRUE(api.Holds("No Output"));
    EXPECT_TRUE(api.Holds("MIDI MPE"));

    module.Format().Set(0);
    ::FrameSource source;
    Start(source, 1, 57.0f, 100.0f, 100.0f);
    RunBlock(module, source);
    // The events are counted in the processor's own buffer, which shows that the frame is
    // translated even though nothing leaves the module.
    EXPECT_GT(module.Processor().Output().getNumEvents(), 16) << "the legacy resets, into the dropped buffer";
    ByteBuffer saved;
    EXPECT_FALSE(module.Save(saved, nullptr));
    EXPECT_EQ(saved.GetLength(), 0);
    // Built on the same host API as the first module, whose format was set to legacy, so a format
    // left behind there would show up here.
    NetworkModule reloaded(api);
    EXPECT_EQ(reloaded.Format().Get(), 2) << "a reloaded module is MPE again";
}
