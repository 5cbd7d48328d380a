// The acoustic piano engine on tiny tables of one constant per entry.
#include "PianoTestTables.h"

#include "modules/synths/engines/mdaPiano.h"

#include <gtest/gtest.h>

using namespace piano_tests;

namespace piano_engine_test
{
using juce::MidiMessage;

// Feeds short MIDI buffers to the acoustic piano engine and compares its voice fields or rendered
// samples with numbers worked out by hand. The tests build a fresh engine for each case, so the
// note under test lands in voice 0. RenderStereo hands the MIDI to the first block and renders the
// others without events. In the rig the tables are declared before the engine, because members are
// built in declaration order and the engine's initializer takes a view of them.
struct PianoRig
{
    TinyTables tables = PianoTables();
    mdaPiano engine { tables.View() };
    PianoRig() { engine.SetSampleRate(44100.0); }
};

juce::MidiBuffer NoteOn(int note, int velocity)
{
    return synth_tests::Midi({ MidiMessage::noteOn(1, note, uint8_t(velocity)) });
}
}
using namespace piano_engine_test;

TEST(PianoEngine, NotesFrom94UpRingOnAfterTheirNoteOff)
{
    for (const auto& [note, released] : { std::pair { 93, true }, std::pair { 94, false }, std::pair { 108, false } })
    {
        PianoRig rig;
        RenderStereo(rig.engine, NoteOn(note, 100), 1);
        // The decay factor of the held note is the reference: a note-off that takes effect makes
        // it smaller, one that is ignored leaves it exactly equal.
        const float held = rig.engine.GetVoice(0).dec;
        RenderStereo(rig.engine, synth_tests::Midi({ MidiMessage::noteOff(1, note) }), 1);
        if (released)
            EXPECT_LT(rig.engine.GetVoice(0).dec, held) << note;
        else
            EXPECT_EQ(rig.engine.GetVoice(0).dec, held) << note;
    }
}

TEST(PianoEngine, VelocityAbove100PlaysAs100)
{
    PianoRig loud, hundred;
    const StereoRender a = RenderStereo(loud.engine, NoteOn(60, 127), 4);
    const StereoRender b = RenderStereo(hundred.engine, NoteOn(60, 100), 4);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

TEST(PianoEngine, ControllersSetTheMuffle)
{
    struct Case
    {
        // The expected values for controllers 1 and 67 follow 0.01 x (127 - value)^2: value 0
        // gives 161.29, value 27 gives 100 and value 127 gives 0.
        int controller, value;
        float muffle;
    } cases[] = { { 1, 127, 0.0f }, { 1, 0, 161.29f }, { 67, 27, 100.0f }, { 123, 0, 160.0f }, { 66, 0, 7.29f } };
    for (const Case& c : cases)
    {
        PianoRig rig;
        RenderStereo(rig.engine, synth_tests::Midi({ MidiMessage::controllerEvent(1, 1, 100) }), 1); // muffle 7.29; 66 keeps it
        RenderStereo(rig.engine, synth_tests::Midi({ MidiMessage::controllerEvent(1, c.controller, c.value) }), 1);
        EXPECT_NEAR(rig.engine.GetMuffle(), c.muffle, 1e-3f) << c.controller << " " << c.value;
    }
}

TEST(PianoEngine, TheCombDelaysTheSumBy128Or256Positions)
{
    for (const auto& [rate, positions] : { std::pair { 48000.0, 128 }, std::pair { 96000.0, 256 } })
    {
        PianoRig rig;
        rig.engine.SetSampleRate(rate);
        rig.engine.SetParameter(7, 0.5f); // comb depth 0.25
        // Note 60 is in the middle: both channels carry the same voice sum before the comb.
        const StereoRender o = RenderStereo(rig.engine, NoteOn(60, 100), 8);
        int matched = 0;
        // Starting at positions keeps the delayed index at 1 or above. With 128 positions, sample
        // 128 is compared with the sum at sample 1.
        for (size_t i = size_t(positions); i < o.left.size(); ++i)
        {
            // The comb enters the two channels with opposite signs, so adding them cancels it and
            // leaves the voice sum, while subtracting them leaves twice the comb's share.
            const float sum = o.left[i - size_t(positions) + 1] + o.right[i - size_t(positions) + 1];
            const float difference = o.left[i] - o.right[i];
            ASSERT_NEAR(difference, 2.0f * 0.25f * sum, 1e-5f) << rate << " " << i;
            // Silence would meet the equation above as well, so samples with a clear difference
            // are counted.
            matched += std::fabs(difference) > 1e-4f;
        }
        EXPECT_GT(matched, 500) << rate;
    }
}

TEST(PianoEngine, ASumLeavingTwoGivesZeroForThatSample)
{
    // Loud entries; width 0 (no comb, no panning) so the output is the voice sum itself.
    TinyTables t = PianoTables();
    // The last two samples keep the zeros that MakeTables puts after the final entry.
    std::fill(t.samples.begin(), t.samples.end() - 2, int16_t(32000));
    auto render = [&](int voices) {
        mdaPiano engine(t.View());
        engine.SetSampleRate(44100.0);
        engine.SetParameter(7, 0.0f);
        engine.SetParameter(6, 1.0f);
        juce::MidiBuffer midi;
        // Equal notes at the same position give voices with identical output, so one voice's
        // render predicts the sum of eight.
        for (int v = 0; v < voices; ++v)
            midi.addEvent(MidiMessage::noteOn(1, 60, uint8_t(100)), 0);
        return RenderStereo(engine, midi, 8).left;
    };
    const std::vector<float> one = render(1), many = render(8);
    int reset = 0;
    for (size_t i = 0; i < one.size(); ++i)
    {
        float expected = 0.0f;
        for (int v = 0; v < 8; ++v)
        {
            expected += one[i];
            // The running sum is tested after each voice, and later voices add to the zero. With
            // 0.3 per voice the seventh makes 2.1 and resets it, so the eighth leaves 0.3 and not
            // 2.4.
            if (!(expected > -2.0f && expected < 2.0f))
                expected = 0.0f;
        }
        ASSERT_EQ(many[i], expected) << i;
        reset += expected != 8.0f * one[i];
    }
    EXPECT_GT(reset, 100);
}

TEST(PianoEngine, HardnessAndVelocityShiftTheKeyRange)
{
    struct Case
    {
        // Entry 6 ends at key 61. Note 67 at full hardness must therefore move down at least 6
        // keys to reach it, and note 68 at least 7.
        float hardness, velocityToHardness;
        int note, velocity, entry;
    } cases[] = {
        { 0.5f, 0.0f, 61, 100, 6 },  { 0.5f, 0.0f, 62, 100, 7 },
        { 1.0f, 0.0f, 67, 100, 6 },  { 0.0f, 0.0f, 55, 100, 6 },
        { 0.5f, 1.0f, 68, 100, 6 },  { 0.5f, 1.0f, 68, 127, 6 }, // (100 - 40) x 0.12 = 7 keys
        { 0.5f, 1.0f, 62, 40, 7 },
    };
    for (const Case& c : cases)
    {
        PianoRig rig;
        rig.engine.SetParameter(2, c.hardness);
        rig.engine.SetParameter(3, c.velocityToHardness);
        RenderStereo(rig.engine, NoteOn(c.note, c.velocity), 1);
        EXPECT_EQ(EntryOf(rig.engine, rig.tables, 0, 0), c.entry) << c.note << " " << c.velocity;
    }
}

TEST(PianoEngine, RatesItCannotFollowAreIgnored)
{
    PianoRig rig;
    // A rate other than the rig's 44100 is set first, so falling back to the starting rate would
    // show up too.
    rig.engine.SetSampleRate(96000.0);
    for (const double rate : { 0.0, 999.0, std::nan(""), -HUGE_VAL })
    {
        rig.engine.SetSampleRate(rate);
        EXPECT_EQ(rig.engine.GetSampleRate(), 96000.0f) << rate;
        EXPECT_EQ(rig.engine.GetCombLength(), 256) << rate;
    }
}
