// What a receiver makes of our stream: JUCE's MPE instrument, set up only by the messages we send
// (MPE) or by our bend range (legacy and multi-channel), must hear the frames' notes, pitches
// within a cent and pressures.
#include "MidiOutputRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace midi_tests;

namespace
{
struct Decoder
{
    juce::MPEInstrument instrument;
    // A legacy receiver is set up by hand: the instrument would read our zone-clearing and RPN
    // messages as an MPE layout and leave legacy mode.
    bool skipSetup = false;

    void Feed(const juce::MidiBuffer& midi)
    {
        for (const juce::MidiMessageMetadata m : midi)
        {
            const juce::MidiMessage message = m.getMessage();
            const int cc = message.isController() ? message.getControllerNumber() : -1;
            if (skipSetup && (cc == 6 || cc == 38 || cc == 100 || cc == 101))
                continue;
            instrument.processNextMidiEvent(message);
        }
    }
    // Sounding pitch (initial note plus bends) per initial note.
    std::map<int, double> Pitches() const
    {
        std::map<int, double> pitches;
        for (int i = 0; i < instrument.getNumPlayingNotes(); ++i)
        {
            const juce::MPENote n = instrument.getNote(i);
            pitches[n.initialNote] = n.initialNote + n.totalPitchbendInSemitones;
        }
        return pitches;
    }
    int PressureOf(int initialNote) const
    {
        for (int i = 0; i < instrument.getNumPlayingNotes(); ++i)
            if (instrument.getNote(i).initialNote == initialNote)
                return instrument.getNote(i).pressure.as7BitInt();
        return -1;
    }
};

void ExpectPitches(const Decoder& d, const std::map<int, double>& expected)
{
    const auto heard = d.Pitches();
    ASSERT_EQ(heard.size(), expected.size());
    for (const auto& [note, pitch] : expected)
    {
        ASSERT_EQ(heard.count(note), 1u) << note;
        EXPECT_NEAR(heard.at(note), pitch, 0.01) << note;
    }
}

VoderirFrame::Voice& Voice(MidiOutputRig& rig, int id)
{
    return *rig.source.frame.voices.FindVoice(id);
}
}

TEST(MidiDecoding, MpeChordBendVibratoPressureAndRelease)
{
    MidiOutputRig rig;
    Decoder d;
    Start(rig.source, 1001, 60.0f, 90.0f, 80.0f);
    Start(rig.source, 1002, 64.2f, 90.0f, 50.0f);
    Start(rig.source, 1003, 66.9f, 90.0f, 30.0f);
    rig.Block();
    d.Feed(rig.Last());
    ASSERT_TRUE(d.instrument.getZoneLayout().getLowerZone().isActive());
    EXPECT_EQ(d.instrument.getZoneLayout().getLowerZone().perNotePitchbendRange, 48);
    ExpectPitches(d, { { 60, 60.0 }, { 64, 64.2 }, { 67, 66.9 } });
    EXPECT_NEAR(d.PressureOf(60), 80, 1);
    EXPECT_NEAR(d.PressureOf(64), 50, 1);

    for (int i = 0; i < 40; ++i)
    {
        Voice(rig, 1001).SetPitch(60.0f + 0.3f * std::sin(0.5f * float(i)));
        Voice(rig, 1002).SetPitch(64.2f + 0.05f * float(i));
        Voice(rig, 1003).SetLevel(30.0f + float(i));
        rig.Block();
        d.Feed(rig.Last());
        ExpectPitches(d, { { 60, Voice(rig, 1001).Pitch() }, { 64, Voice(rig, 1002).Pitch() }, { 67, 66.9 } });
        EXPECT_NEAR(d.PressureOf(67), 30 + i, 1);
    }
    rig.source.End(1002);
    rig.Block();
    d.Feed(rig.Last());
    EXPECT_EQ(d.Pitches().size(), 2u);
    EXPECT_EQ(d.Pitches().count(64), 0u);
}

TEST(MidiDecoding, LegacyAndMultiChannelStreamsWithOurBendRange)
{
    struct Case
    {
        const char* state;
        int bendRange;
        bool chord;
    } cases[] = {
        { "mode : legacy\nbendrange : 2\n", 2, false },
        { "mode : multichannel\nbendrange : 12\n", 12, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.state);
        MidiOutputRig rig(c.state);
        Decoder d;
        d.instrument.enableLegacyMode(c.bendRange);
        d.skipSetup = true;
        // The loaded format differs from a new module's: its first block resets the receiver.
        rig.Block();
        d.Feed(rig.Last());
        Start(rig.source, 1001, 60.0f, 90.0f, 70.0f);
        if (c.chord)
            Start(rig.source, 1002, 64.4f, 90.0f, 70.0f);
        rig.Block();
        d.Feed(rig.Last());
        for (int i = 0; i < 20; ++i)
        {
            Voice(rig, 1001).SetPitch(60.0f + 0.07f * float(i));
            if (c.chord)
                Voice(rig, 1002).SetPitch(64.4f - 0.03f * float(i));
            rig.Block();
            d.Feed(rig.Last());
            std::map<int, double> expected { { 60, Voice(rig, 1001).Pitch() } };
            if (c.chord)
                expected[64] = Voice(rig, 1002).Pitch();
            ExpectPitches(d, expected);
        }
    }
}
