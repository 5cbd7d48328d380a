// The electric piano engine on tiny tables of one constant per entry.
#include "PianoTestTables.h"

#include "modules/synths/engines/mdaEPiano.h"

#include <gtest/gtest.h>

using namespace piano_tests;

namespace epiano_engine_test
{
using juce::MidiMessage;

struct EPianoRig
{
    TinyTables tables = ElectricPianoTables();
    mdaEPiano engine { tables.View() };
    int Play(int note, int velocity)
    {
        RenderStereo(engine, synth_tests::Midi({ MidiMessage::noteOn(1, note, uint8_t(velocity)) }), 1);
        return EntryOf(engine, tables, engine.GetActiveVoices() - 1, 1);
    }
};
}
using namespace epiano_engine_test;

TEST(EPianoEngine, VelocityAndHardnessChooseTheEntry)
{
    struct Case
    {
        float hardness;
        int note, velocity, entry;
    } cases[] = {
        { 0.5f, 60, 48, 12 }, { 0.5f, 60, 49, 13 }, { 0.5f, 60, 80, 13 }, { 0.5f, 60, 81, 14 },
        { 0.5f, 39, 100, 2 }, { 0.5f, 40, 100, 5 },  // the range's high key, one above it
        { 1.0f, 45, 40, 0 },  { 1.0f, 46, 40, 3 },   // size 6: six above the high key stays in range
        { 0.0f, 34, 40, 3 },  { 0.0f, 127, 40, 30 }, // size -6 moves up; the last range takes all
    };
    for (const Case& c : cases)
    {
        EPianoRig rig;
        rig.engine.SetParameter(2, c.hardness);
        EXPECT_EQ(rig.Play(c.note, c.velocity), c.entry) << "note " << c.note << " velocity " << c.velocity;
    }
}

TEST(EPianoEngine, AThirtyThirdNoteTakesTheQuietestVoice)
{
    EPianoRig rig;
    for (int i = 0; i < 32; ++i)
        rig.Play(40 + i, i == 7 ? 10 : 100);
    ASSERT_EQ(rig.engine.GetActiveVoices(), 32);
    rig.Play(100, 100);
    EXPECT_EQ(rig.engine.GetActiveVoices(), 32);
    EXPECT_EQ(rig.engine.GetVoice(7).note, 100);
    EXPECT_EQ(rig.engine.GetVoice(8).note, 48);
}

TEST(EPianoEngine, ControllersAndNoteOffs)
{
    // Controller 123 (with any value) fades every voice quickly.
    EPianoRig faded;
    faded.Play(60, 100);
    RenderStereo(faded.engine, synth_tests::Midi({ MidiMessage::controllerEvent(1, 123, 5) }), 1);
    for (int v = 0; v < mdaEPiano::numVoices; ++v)
        EXPECT_FLOAT_EQ(faded.engine.GetVoice(v).dec, 0.99f);

    // Brightness, the sustain pedal and a note-off of a note no voice plays change nothing.
    const juce::MidiBuffer note = synth_tests::Midi({ MidiMessage::noteOn(1, 60, uint8_t(100)) });
    EPianoRig plain, touched;
    const StereoRender expected = RenderStereo(plain.engine, note, 4);
    juce::MidiBuffer more = note;
    more.addEvent(MidiMessage::controllerEvent(1, 74, 127), 0);
    more.addEvent(MidiMessage::controllerEvent(1, 64, 127), 0);
    more.addEvent(MidiMessage::noteOff(1, 61), 0);
    const StereoRender got = RenderStereo(touched.engine, more, 4);
    EXPECT_EQ(got.left, expected.left);
    EXPECT_EQ(got.right, expected.right);

    // A released note decays faster than a held one.
    EPianoRig held, released;
    held.Play(60, 100);
    released.Play(60, 100);
    RenderStereo(released.engine, synth_tests::Midi({ MidiMessage::noteOff(1, 60) }), 1);
    EXPECT_LT(released.engine.GetVoice(0).dec, held.engine.GetVoice(0).dec);
}

TEST(EPianoEngine, ModulationPansOrTremolos)
{
    for (const float modulation : { 0.25f, 0.75f })
    {
        EPianoRig rig;
        rig.engine.SetParameter(4, modulation);
        rig.engine.SetParameter(5, 1.0f); // the fastest LFO: many periods in a short render
        // Note 60 sits in the middle: both channels get the same gain before the LFO.
        const StereoRender o = RenderStereo(rig.engine, synth_tests::Midi({ MidiMessage::noteOn(1, 60, uint8_t(100)) }), 40);
        int leftLouder = 0, rightLouder = 0, unequal = 0;
        for (size_t i = 0; i < o.left.size(); ++i)
        {
            leftLouder += std::fabs(o.left[i]) > std::fabs(o.right[i]) * 1.01f;
            rightLouder += std::fabs(o.right[i]) > std::fabs(o.left[i]) * 1.01f;
            unequal += o.left[i] != o.right[i];
        }
        if (modulation < 0.5f)
        {
            EXPECT_GT(leftLouder, 100) << "auto-pan";
            EXPECT_GT(rightLouder, 100) << "auto-pan";
        }
        else
            EXPECT_EQ(unequal, 0) << "tremolo moves both channels together";
    }
}

TEST(EPianoEngine, LoopEndsFadeIntoTheLoopStartInTheFirst28Entries)
{
    TinyTables t = ElectricPianoTables(256, 128); // loops longer than the fade
    // Mark the 50 samples that end at each loop start.
    constexpr int16_t kMark = 7;
    for (const auto& g : t.groups)
        for (int j = 0; j < 50; ++j)
            t.samples[size_t(g.end - g.loop - j)] = kMark;
    mdaEPiano::CrossFadeLoops(t.groups.data(), int(t.groups.size()), t.samples.data(), int(t.samples.size()));
    for (int k = 0; k < int(t.groups.size()); ++k)
    {
        const auto& g = t.groups[size_t(k)];
        const int16_t level = TinyTables::Level(k);
        if (k < 28)
        {
            EXPECT_EQ(t.samples[size_t(g.end)], kMark) << k;
            EXPECT_EQ(t.samples[size_t(g.end - 25)], int16_t(float(kMark) * 0.5f + float(level) * 0.5f)) << k;
            EXPECT_EQ(t.samples[size_t(g.end - 51)], level) << k; // the fade is 51 steps long in float
        }
        else
            EXPECT_EQ(t.samples[size_t(g.end)], level) << k;
    }
}

TEST(EPianoEngine, RatesItCannotFollowAreIgnored)
{
    EPianoRig rig;
    for (const double rate : { 0.0, 999.0, -44100.0, std::nan(""), HUGE_VAL })
    {
        rig.engine.SetSampleRate(rate);
        EXPECT_EQ(rig.engine.GetSampleRate(), 44100.0f) << rate;
    }
    rig.engine.SetSampleRate(1000.0);
    EXPECT_EQ(rig.engine.GetSampleRate(), 1000.0f);
}

TEST(EPianoEngine, UnplayableTablesLeaveItSilent)
{
    TinyTables t = ElectricPianoTables();
    t.groups[4].end = int(t.samples.size()) + 10; // would read past the table
    mdaEPiano engine(t.View());
    const StereoRender o = RenderStereo(engine, synth_tests::Midi({ MidiMessage::noteOn(1, 60, uint8_t(100)) }), 2);
    EXPECT_EQ(engine.GetActiveVoices(), 0);
    for (float x : o.left)
        ASSERT_EQ(x, 0.0f);
}
