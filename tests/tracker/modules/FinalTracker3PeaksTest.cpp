// The duophonic stage's peak lists (strict peaks above the threshold, the parabola's vertex, the
// three selected lists) and its note-set salience (harmonic count, clipping, shared regions).
#include "DuoStageSupport.h"

#include "modules/framework/NoteConversions.h"

#include <gtest/gtest.h>

#include <utility>

#include <cmath>
#include <limits>
#include <random>

namespace
{
constexpr double kRate = 44100.0;
// One bin is about 10.77 Hz wide.
constexpr double kHzPerBin = kRate / 4096.0;

RawPeakList Peaks(const HandSpectrum& h, double threshold)
{
    RawPeakList raw;
    FinalTracker3Module::FindInterpolatedPeaks(h.Stage(), kHzPerBin, raw, threshold);
    return raw;
}

// Salience of a set on a spectrum, with the spectrum's own region map.
double Salience(const HandSpectrum& h, double rate, PitchSet set)
{
    // The region map is built from the very spectrum that is scored, so its regions fit the peaks
    // the salience looks up.
    const StageSpectrum s = h.Stage();
    RegionMap map;
    map.Build(s);
    return FinalTracker3Module::NoteSetSalience(rate, set, s, map);
}

// Harmonics k = 1..count of a fundamental on bin spacing, the k-th with magnitude m(k).
template <class Magnitude>
HandSpectrum Series(int spacing, int count, Magnitude m)
{
    HandSpectrum h;
    for (int k = 1; k <= count; ++k)
        h.Peak(k * spacing, m(k));
    return h;
}
}

TEST(FinalTracker3Peaks, OnlyStrictPeaksAtOrAboveTheThresholdCountAtTheirParabolasVertex)
{
    LevelFrontEnd front;
    ASSERT_NEAR(front.dft.FloorDBToGain(10.0), std::pow(10.0, -70.0 / 20.0), 1e-9);
    // 10 dB over a floor of -80 dB is -70 dB, a gain of about 0.000316. Passing it through float
    // lets a bin equal the threshold exactly, which the check at bin 300 needs.
    const double t = double(float(front.dft.FloorDBToGain(10.0))); // a magnitude a bin can hold
    HandSpectrum h;
    h.bins[100] = h.bins[101] = 0.5f; // a flat top is no peak
    h.bins[99] = h.bins[102] = 0.1f;
    // Below the threshold, though the vertex of the lopsided parabola lies above it.
    h.bins[199] = float(0.98 * t);
    // The parabola through 0.98, 0.99 and 0.5 peaks near 1.048 t. The bin's own magnitude is what
    // meets the threshold, so this peak is left out.
    h.bins[200] = float(0.99 * t);
    h.bins[201] = float(0.5 * t);
    h.bins[300] = float(t); // at the threshold counts
    h.bins[400] = 1.0f;    // lopsided: the vertex lies off the bin and above it
    h.bins[399] = 0.2f;
    h.bins[401] = 0.6f;
    const RawPeakList raw = Peaks(h, t);
    ASSERT_EQ(raw.size(), 2);
    // The list runs from the strongest peak down, so bin 400 comes before bin 300. With a = 0.2, b
    // = 1 and c = 0.6 the vertex offset is 0.5 (a - c) / (a - 2b + c) = 1/6 bin, and the height is
    // b - (a - c) / 4 times that offset, about 1.0167.
    EXPECT_FLOAT_EQ(raw[0].frequency, float((400.0 + 1.0 / 6.0) * kHzPerBin));
    EXPECT_FLOAT_EQ(raw[0].magnitude, float(1.0 + 0.4 / 6.0 / 4.0));
    EXPECT_FLOAT_EQ(raw[1].frequency, float(300.0 * kHzPerBin));
    EXPECT_FLOAT_EQ(raw[1].magnitude, float(t));
}

TEST(FinalTracker3Peaks, SelectedListsHoldTheRootAndTheHighestPeaksByFrequency)
{
    HandSpectrum many;
    // 7 and 25 share no factor, so the heights 0.001 to 0.025 each occur once. That makes the
    // highest 20 and the highest 10 clear-cut sets.
    for (int i = 0; i < 25; ++i)
        many.Peak(40 + 30 * i, 0.001f * float(1 + (i * 7) % 25)); // 25 distinct heights, shuffled
    DuoStage duo(40, 40, kRate);
    ASSERT_TRUE(duo.Hop(many));
    const FinalTracker3State& st = duo.State();
    // One root plus 20 peaks in L0 and L1, and one root plus 10 in L2.
    ASSERT_EQ(st.l1.size(), 21);
    ASSERT_EQ(st.l0.size(), 21);
    ASSERT_EQ(st.l2.size(), 11);
    for (const SelectedPeakList* l : { &st.l1, &st.l2 })
    {
        EXPECT_EQ((*l)[0].frequency, 0.0f);
        EXPECT_EQ((*l)[0].magnitude, 100.0f);
        // Peaks are picked by height but stored by rising frequency. The comparison starts with
        // the first two real peaks, leaving the root out.
        for (int i = 2; i < l->size(); ++i)
            EXPECT_LT((*l)[i - 1].frequency, (*l)[i].frequency);
    }
    // L1 leaves out exactly the five lowest heights, L2 the fifteen lowest.
    for (int i = 1; i < st.l1.size(); ++i)
        EXPECT_GT(st.l1[i].magnitude, 0.0055f);
    for (int i = 1; i < st.l2.size(); ++i)
        EXPECT_GT(st.l2[i].magnitude, 0.0155f);

    ASSERT_TRUE(duo.Hop(HandSpectrum()));
    // st refers to the live state, so these sizes belong to the silent hop. Only the root remains:
    // the lists are rebuilt, and nothing is left over from the hop before.
    EXPECT_EQ(st.l1.size(), 1);
    EXPECT_EQ(st.l0.size(), 1);
    EXPECT_EQ(st.l2.size(), 1);
    EXPECT_EQ(st.raw.size(), 0);
}

TEST(FinalTracker3Peaks, BrokenMagnitudesGiveFiniteSortedListsAndNoResults)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Besides NaN and the infinities there are a subnormal (1e-42) and 3e38, where adding two such
    // neighbours already overflows a float.
    const float values[] = { std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1e-42f, 1e30f, 0.0f, 3e38f, 0.01f };
    // One stage takes all eight hops, because smoothed lengths and lattices carry over: a NaN that
    // slipped into them would show up in later hops.
    DuoStage duo(28, 100, kRate);
    std::mt19937 rng(3);
    for (int hop = 0; hop < 8; ++hop)
    {
        SCOPED_TRACE(hop);
        HandSpectrum bad[3];
        // The factor 0.37 makes equal table values differ between neighbours, so strict peaks turn
        // up more often.
        for (HandSpectrum& s : bad)
            for (float& b : s.bins)
                b = values[rng() % std::size(values)] * (rng() % 2 == 0 ? 1.0f : 0.37f);
        ASSERT_TRUE(duo.Hop(bad[0], bad[1], bad[2]));
        const FinalTracker3State& st = duo.State();
        for (const SelectedPeakList* l : { &st.l0, &st.l1, &st.l2 })
            for (int i = 0; i < l->size(); ++i)
            {
                ASSERT_TRUE(std::isfinite((*l)[i].frequency) && std::isfinite((*l)[i].magnitude));
                if (i > 0)
                {
                    // Equal frequencies are allowed here, unlike in the test with well-spaced
                    // peaks.
                    ASSERT_LE((*l)[i - 1].frequency, (*l)[i].frequency);
                }
            }
        for (int i = 1; i < st.raw.size(); ++i)
            ASSERT_GE(st.raw[i - 1].magnitude, st.raw[i].magnitude);
        for (const NoteEntry& e : st.entries)
            ASSERT_TRUE(std::isfinite(e.strength) && std::isfinite(e.chainScore) && std::isfinite(e.fundamentalHz)
                        && std::isfinite(e.smoothedChainLength));
        EXPECT_TRUE(std::isfinite(duo.stage.GetGateMeter()));
        // std::as_const gives both addresses the same pointer type, which the braced list in a
        // range-for needs.
        for (const VoderirFrame* f : { &std::as_const(duo.stage).Working(), &duo.stage.Output() })
        {
            ASSERT_LE(f->voices.numVoices, 2);
            for (int v = 0; v < f->voices.numVoices; ++v)
                ASSERT_TRUE(std::isfinite(f->voices.voices[v].Pitch()) && std::isfinite(f->voices.voices[v].Level()));
        }
    }
}

TEST(FinalTracker3Salience, EmptyAndOversizedSetsScoreNothing)
{
    const HandSpectrum h = Series(20, 12, [](int) { return 0.01f; });
    const double rate = RateForBin(440.0, 20);
    EXPECT_EQ(Salience(h, rate, PitchSet {}), 0.0);
    EXPECT_EQ(Salience(h, rate, PitchSet { 60, 61, 62, 63, 64, 65, 66 }), 0.0);
    // Six pitches are the most that get scored. 69 is among them because its 440 Hz lies on bin
    // 20, so the set does meet peaks.
    EXPECT_GT(Salience(h, rate, PitchSet { 60, 61, 62, 63, 64, 69 }), 0.0);
}

TEST(FinalTracker3Salience, HarmonicCountAndClippingFollowTheNeighbours)
{
    struct Case
    {
        const char* what;
        float pitch;
        int count;         // harmonics present in the spectrum
        int loud;          // the harmonic that stands out (0: none)
        float loudness;    // its magnitude over the others' 1
        double expected;   // in units of sqrt(the others' magnitude)
    };
    // Each harmonic adds the square root of its magnitude, so one at the common level counts 1. A
    // harmonic that stands out is cut to twice its neighbours and adds sqrt(2): the one at 9 adds
    // 1.41 instead of 3. The first two rows hold two harmonics more than are counted, which shows
    // where the count stops.
    const Case cases[] = {
        { "440 Hz counts 11 harmonics", 69.0f, 13, 0, 1.0f, 11.0 },
        { "1975 Hz counts 5", 95.0f, 7, 0, 1.0f, 5.0 },
        { "three times both neighbours counts twice", 69.0f, 6, 3, 3.0f, 5.0 + std::sqrt(2.0) },
        { "nine times four neighbours counts twice", 69.0f, 8, 5, 9.0f, 7.0 + std::sqrt(2.0) },
        { "the top computed harmonic is never cut", 69.0f, 11, 11, 9.0f, 10.0 + 3.0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int spacing = 40;
        // This rate puts the fundamental on bin 40, so each harmonic falls on a bin of its own and
        // none of its height is lost between bins.
        const double rate = RateForBin(double(float(PitchToHz(c.pitch))), spacing);
        const float unit = 0.0004f;
        // Dividing by the square root of the unit turns the salience into a count, which makes the
        // expected values independent of the level chosen.
        const HandSpectrum h = Series(spacing, c.count, [&](int k) { return k == c.loud ? c.loudness * unit : unit; });
        EXPECT_NEAR(Salience(h, rate, PitchSet { c.pitch }) / std::sqrt(double(unit)), c.expected, 1e-3);
    }
}

TEST(FinalTracker3Salience, AnOctavePairAddsNothingOverItsLowerNote)
{
    const double rate = RateForBin(220.0, 30);
    // Pitch 57 lies on bin 30 and 69 on bin 60, so the harmonics of 69 that meet a peak are the
    // even ones of 57: bins 60, 120, 180, 240 and 300.
    const HandSpectrum h = Series(30, 11, [](int k) { return 0.01f / float(k); });
    const double low = Salience(h, rate, PitchSet { 57.0f });
    EXPECT_GT(low, 0.0);
    // The shared regions count once for the whole set. Were they counted per pitch, those five
    // peaks would be added again and an octave doubling would outscore the single note.
    EXPECT_NEAR(Salience(h, rate, PitchSet { 57.0f, 69.0f }), low, 1e-9);
    EXPECT_LE(Salience(h, rate, PitchSet { 69.0f }), low);
}
