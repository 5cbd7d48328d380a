// The sample tables the build makes for the two pianos: the given rows exact, every loop inside
// its entry and continuing its waveform at the seam, and every entry in tune through its engine.
#include "PianoTestTables.h"

#include "modules/framework/NoteConversions.h"
#include "modules/synths/PianoSampleTables.h"
#include "modules/synths/engines/mdaEPiano.h"
#include "modules/synths/engines/mdaPiano.h"
#include "support/SignalPitch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <type_traits>

using namespace piano_tests;
using sample_engine::KeyGroup;

namespace piano_sample_tables_test
{
bool Same(const KeyGroup& a, const KeyGroup& b, bool withKeys)
{
    return a.start == b.start && a.end == b.end && a.loop == b.loop
           && (!withKeys || (a.root == b.root && a.high == b.high));
}

// The loop's first sample, the index a voice would have read next had it not wrapped, and the
// largest magnitude inside the loop.
struct Seam
{
    int start, continuation, peak;
};

Seam SeamOf(const sample_engine::SampleTables& t, const KeyGroup& g, int continuationOffset)
{
    Seam s { g.end + continuationOffset - g.loop, g.end + continuationOffset, 0 };
    for (int i = s.start; i < s.continuation; ++i)
        s.peak = std::max(s.peak, std::abs(int(t.samples[i])));
    return s;
}

void CheckSeams(const sample_engine::SampleTables& t, int continuationOffset, const char* what)
{
    for (int k = 0; k < t.numGroups; ++k)
    {
        const KeyGroup& g = t.groups[k];
        const Seam s = SeamOf(t, g, continuationOffset);
        EXPECT_GE(s.start, g.start) << what << " entry " << k << ": the loop lies inside its entry";
        EXPECT_LT(s.continuation, t.numSamples) << what << " entry " << k;
        EXPECT_GT(s.peak, 300) << what << " entry " << k << " is not silent";
        const int jump = std::abs(int(t.samples[s.continuation]) - int(t.samples[s.start]));
        EXPECT_LT(jump, s.peak / 50) << what << " entry " << k;
    }
}

template <class Engine>
double PlayedHz(const sample_engine::SampleTables& tables, int note, int velocity)
{
    Engine engine(tables);
    engine.SetSampleRate(44100.0);
    if constexpr (std::is_same_v<Engine, mdaPiano>)
        engine.SetParameter(3, 0.0f); // velocity does not shift the key range
    engine.SetParameter(10, 0.0f); // no random detuning
    const StereoRender o = RenderStereo(engine, synth_tests::Midi({ juce::MidiMessage::noteOn(1, note, uint8_t(velocity)) }), 300);
    const double hz = PitchToHz(note);
    return FundamentalInBand(o.left, 44100.0, 0.8 * hz, 1.25 * hz);
}
}
using namespace piano_sample_tables_test;

TEST(PianoSampleTables, TheElectricPianoTableKeepsTheGivenRowsAndLoopsCleanly)
{
    const sample_engine::SampleTables& t = BuiltInEPianoTables();
    ASSERT_EQ(t.numGroups, mdaEPiano::numKeyGroups);
    EXPECT_GE(t.numSamples, mdaEPiano::minimumSamples);
    EXPECT_TRUE(Same(t.groups[0], { 36, 39, 0, 8476, 4400 }, true));
    EXPECT_TRUE(Same(t.groups[1], { 0, 0, 8477, 16248, 4903 }, false));
    EXPECT_TRUE(Same(t.groups[32], { 0, 0, 414487, 422408, 2169 }, false));
    const int roots[11] = { 36, 43, 48, 55, 60, 67, 72, 79, 84, 91, 96 };
    const int highs[11] = { 39, 45, 51, 57, 63, 69, 75, 81, 87, 93, 999 };
    for (int r = 0; r < 11; ++r)
    {
        EXPECT_EQ(t.groups[3 * r].root, roots[r]);
        EXPECT_EQ(t.groups[3 * r].high, highs[r]);
    }
    for (int k = 1; k < t.numGroups; ++k)
        EXPECT_EQ(t.groups[k].start, t.groups[k - 1].end + 1) << "end to end at " << k;
    EXPECT_TRUE(sample_engine::TablesArePlayable(t, 1));
    // A voice plays up to end - 1 and reads the sample at end; the loop goes on from end - loop.
    CheckSeams(t, 0, "electric piano");
}

TEST(PianoSampleTables, ThePianoTableKeepsTheGivenRowsAndLoopsCleanly)
{
    const sample_engine::SampleTables& t = BuiltInPianoTables();
    ASSERT_EQ(t.numGroups, mdaPiano::numKeyGroups);
    EXPECT_GE(t.numSamples, mdaPiano::minimumSamples);
    EXPECT_TRUE(Same(t.groups[0], { 36, 37, 0, 36275, 14774 }, true));
    EXPECT_TRUE(Same(t.groups[6], { 60, 61, 290980, 342948, 18002 }, true));
    EXPECT_TRUE(Same(t.groups[14], { 93, 999, 574123, 586343, 2399 }, true));
    const int roots[15] = { 36, 40, 43, 48, 52, 55, 60, 64, 67, 72, 76, 79, 84, 88, 93 };
    const int highs[15] = { 37, 41, 45, 49, 53, 57, 61, 65, 69, 73, 77, 81, 85, 89, 999 };
    for (int k = 0; k < 15; ++k)
    {
        EXPECT_EQ(t.groups[k].root, roots[k]);
        EXPECT_EQ(t.groups[k].high, highs[k]);
        if (k > 0)
        {
            EXPECT_GT(t.groups[k].start, t.groups[k - 1].end) << k;
        }
    }
    EXPECT_TRUE(sample_engine::TablesArePlayable(t, 0));
    // A voice plays up to end and reads the sample after it; the loop goes on from end + 1 - loop.
    CheckSeams(t, 1, "piano");
}

TEST(PianoSampleTables, EveryEntryPlaysItsRootInTune)
{
    const sample_engine::SampleTables& electric = BuiltInEPianoTables();
    for (int k = 0; k < electric.numGroups; ++k)
    {
        const int root = electric.groups[k - k % 3].root;
        const int velocity = (k % 3 == 0) ? 40 : (k % 3 == 1 ? 64 : 110);
        EXPECT_NEAR(Cents(PlayedHz<mdaEPiano>(electric, root, velocity), PitchToHz(root)), 0.0, 10.0)
            << "electric piano entry " << k;
    }
    const sample_engine::SampleTables& acoustic = BuiltInPianoTables();
    for (int k = 0; k < acoustic.numGroups; ++k)
    {
        const int root = acoustic.groups[k].root;
        EXPECT_NEAR(Cents(PlayedHz<mdaPiano>(acoustic, root, 100), PitchToHz(root)), 0.0, 10.0)
            << "piano entry " << k;
    }
}
