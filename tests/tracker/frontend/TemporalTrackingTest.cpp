/*
 * Feeds made-up hop histories to TemporalTracking and checks what it makes of them: the pitch
 * ring, the tests for a steady rise and the onset weights. The helpers push whole columns, oldest
 * hop first, so the last push is the one read back as hop 0. The weight tests pair that state with
 * a record of sorted sums, candidates or harmonic bins. A call of ComputeOnsetWeights stands for
 * one hop and changes the countdowns and the rising notes, so the number of calls matters as much
 * as the data pushed.
 */
#include "SalienceTestSupport.h"

#include "tracker/frontend/TemporalTracking.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

namespace
{
// Pushes a column that holds value at one pitch and 0 elsewhere.
void PushOne(PitchHistory& ring, int pitch, float value)
{
    float column[kSaliencePitches] = {};
    column[pitch] = value;
    ring.Push(column);
}

// Fills both rings of RoseSteadily with a steady rise that ended `back` hops ago.
void SteadyRiseEndingAt(TemporalTracking& t, int pitch, int back)
{
    // Twenty values fill the ring once. The peak of 1.5 lands at index 19 - back, and the rise
    // starts three places before it, so back must lie in 0 to 16. With back = 13 the rise takes
    // indices 3 to 6.
    std::vector<float> oldestFirst(20, 1.0f);
    const float rise[] = {1.0f, 1.15f, 1.3f, 1.5f};
    for (int i = 0; i < 4; ++i)
        oldestFirst[size_t(19 - back - 3 + i)] = rise[i];
    for (int i = 19 - back + 1; i < 20; ++i)
        oldestFirst[size_t(i)] = 1.5f;
    for (float v : oldestFirst)
    {
        PushOne(t.rootSumRing, pitch, v);
        PushOne(t.logSumRing, pitch, v);
    }
}

// Sets the pitches' sharp-sum rises over three hops (the root sums stay flat).
void Rises(TemporalTracking& t, std::initializer_list<std::pair<int, float>> rises)
{
    float zero[kSaliencePitches] = {};
    // Three zero columns come first, so the newest value minus the one three hops before it is
    // exactly the rise asked for.
    for (int i = 0; i < 3; ++i)
        t.sharpSumRing.Push(zero);
    float column[kSaliencePitches] = {};
    for (auto [p, rise] : rises)
        column[p] = rise;
    t.sharpSumRing.Push(column);
}
} // namespace

TEST(PitchHistory, ReadsBackwardsFromTheNewestPush)
{
    PitchHistory ring;
    for (int i = 1; i <= 25; ++i)
        PushOne(ring, 60, float(i));
    EXPECT_EQ(ring.At(60, 0), 25.0f);
    EXPECT_EQ(ring.At(60, 3), 22.0f);
    EXPECT_EQ(ring.At(60, 19), 6.0f);
    // The ring holds 20 hops, so an age of 20 wraps round to the newest value, 25, and 19 is the
    // oldest age that can be told apart.
    EXPECT_EQ(ring.At(60, 20), 25.0f);
    EXPECT_EQ(ring.At(27, 0), 0.0f);
    EXPECT_EQ(ring.At(92, 0), 0.0f);
}

TEST(OnsetTests, RoseSteadilyRecentlyLooksThirteenHopsBack)
{
    const struct
    {
        int back;
        bool expected;
    } cases[] = {{0, true}, {5, true}, {13, true}, {14, false}};
    for (const auto& c : cases)
    {
        TemporalTracking t;
        SteadyRiseEndingAt(t, 60, c.back);
        // The rise is found at its own hop in each case, 14 included, so a false answer below
        // comes from the limit on how far back the search goes and not from the shape of the rise.
        EXPECT_EQ(RoseSteadily(t, 60, c.back), true) << c.back;
        EXPECT_EQ(RoseSteadilyRecently(t, 60), c.expected) << c.back;
        EXPECT_FALSE(RoseSteadilyRecently(t, 61));
    }
}

TEST(OnsetTests, RiseOverThreeHopsNeedsBothSumsToGrow)
{
    const struct
    {
        float sharpFrom, sharpTo, rootFrom, rootTo, expected;
    } cases[] = {
        {1.0f, 3.0f, 1.0f, 2.0f, 2.0f}, // both grew: the sharp growth
        {1.0f, 3.0f, 2.0f, 1.0f, 0.0f}, // the root sum fell
        {2.0f, 2.0f, 1.0f, 1.0f, 0.0f}, // constant
        {3.0f, 1.0f, 1.0f, 2.0f, 0.0f}, // the sharp sum fell
    };
    for (const auto& c : cases)
    {
        TemporalTracking t;
        // Four pushes put the "from" value exactly three hops behind the "to" value. In the first
        // row the result is 3 - 1 = 2, the growth of the sharp sum; the root sum's growth of 1
        // only permits it.
        for (float v : {c.sharpFrom, c.sharpFrom, c.sharpFrom, c.sharpTo})
            PushOne(t.sharpSumRing, 50, v);
        for (float v : {c.rootFrom, c.rootFrom, c.rootFrom, c.rootTo})
            PushOne(t.rootSumRing, 50, v);
        EXPECT_EQ(RiseOverThreeHops(t, 50, 0), c.expected);
    }
}

TEST(OnsetTests, WeightsFollowThePlaceAmongStrongerPitches)
{
    struct Case
    {
        std::vector<PitchSum> sorted;
        std::vector<int> counting; // pitches whose countdowns both run
        std::vector<int> candidates;
        std::vector<std::pair<int, float>> expected;
    };
    // The sorted entries are (sum, pitch), strongest first. The weight starts at 0.75 and drops by
    // 0.25 for a stronger entry of higher pitch: 40 has 60 and 50 above it, which gives 0.25.
    // Stronger entries count even when they have no weight themselves, as 70 and 65 show.
    const Case cases[] = {
        {{{9, 60}, {8, 50}, {7, 40}}, {60, 50, 40}, {60, 50, 40}, {{60, 0.75f}, {50, 0.5f}, {40, 0.25f}}},
        // Below two stronger unweighted entries: 0.25.
        {{{9, 70}, {8, 65}, {7, 50}}, {50}, {50, 65, 70}, {{50, 0.25f}, {65, 0.0f}, {70, 0.0f}}},
        // Above every stronger entry: 0.75, whatever its place in the list.
        {{{9, 40}, {8, 45}, {7, 80}}, {80}, {80}, {{80, 0.75f}}},
        // Not a candidate: no weight.
        {{{9, 60}}, {60}, {}, {{60, 0.0f}}},
    };
    for (const Case& c : cases)
    {
        TemporalTracking t;
        for (int p : c.counting)
            t.riseCountdown[p] = t.onsetCountdown[p] = 5;
        auto r = MakeRecord();
        r->sortedPitches = c.sorted;
        for (int p : c.candidates)
            r->candidates.push_back({1.0f, p});
        // Left unset on purpose: the zeros expected below must be written by the call, also for a
        // pitch that is no candidate.
        float weights[kSaliencePitches];
        ComputeOnsetWeights(t, *r, weights);
        for (auto [p, w] : c.expected)
            EXPECT_EQ(weights[p], w) << p;
        // A call without a new rise takes one off a running countdown, here 5 to 4.
        for (int p : c.counting)
            EXPECT_EQ(t.riseCountdown[p], 4);
    }
}

TEST(OnsetTests, CountdownsSetByARiseRunForTenHops)
{
    TemporalTracking t;
    auto r = MakeRecord();
    r->harmonicBins[60][1] = 100;
    r->sortedPitches = {{5.0f, 60}};
    r->candidates = {{5.0f, 60}};
    // Flat, then two steps of 20 %: over three hops the sums go from 1.0 to 1.44, which starts
    // both countdowns at hop 0.
    for (float v : {1.0f, 1.0f, 1.0f, 1.0f, 1.2f, 1.44f})
    {
        PushOne(t.rootSumRing, 60, v);
        PushOne(t.logSumRing, 60, v);
        PushOne(t.sharpSumRing, 60, v);
    }
    float weights[kSaliencePitches];
    for (int hop = 0; hop < 12; ++hop)
    {
        if (hop > 0) // the pitch falls away afterwards, so nothing sets the countdowns again
        {
            PushOne(t.rootSumRing, 60, 0.5f);
            PushOne(t.logSumRing, 60, 0.5f);
            PushOne(t.sharpSumRing, 60, 0.5f);
        }
        ComputeOnsetWeights(t, *r, weights);
        // The call that sets a countdown leaves it at 10, so it reads 10 at hop 0, 1 at hop 9 and
        // 0 at hop 10.
        const bool running = hop < 10;
        EXPECT_EQ(t.riseCountdown[60] > 0, running) << hop;
        EXPECT_EQ(t.onsetCountdown[60] > 0, running) << hop;
        EXPECT_EQ(weights[60], running ? 0.75f : 0.0f) << hop;
        // The list of rising notes is built anew by each call; the riser of hop 0 must not linger.
        EXPECT_EQ(t.risingNotes.size(), hop == 0 ? 1 : 0);
    }
}

TEST(OnsetTests, AnOctaveHarmonicRisingLessGetsNoOnset)
{
    const struct
    {
        float lowRise, highRise;
        bool highOnset;
    } cases[] = {{1.0f, 0.7f, false}, {0.9f, 0.7f, true}};
    for (const auto& c : cases)
    {
        TemporalTracking t;
        auto r = MakeRecord();
        r->harmonicBins[48][1] = r->harmonicBins[60][1] = 100;
        Rises(t, {{48, c.lowRise}, {60, c.highRise}});
        float weights[kSaliencePitches];
        ComputeOnsetWeights(t, *r, weights);
        EXPECT_EQ(t.onsetCountdown[48], 10);
        EXPECT_EQ(t.onsetCountdown[60] == 10, c.highOnset) << c.lowRise;
    }
}

TEST(OnsetTests, RisersOfEqualRiseKeepAscendingPitchOrder)
{
    TemporalTracking t;
    auto r = MakeRecord();
    for (int p : {70, 45, 60})
        r->harmonicBins[p][1] = 100;
    Rises(t, {{70, 1.0f}, {45, 1.0f}, {60, 2.0f}});
    float weights[kSaliencePitches];
    ComputeOnsetWeights(t, *r, weights);
    // The larger rise comes first, then 45 before 70, although 70 was listed first. Without a
    // fixed order for ties the result could depend on the sort.
    ASSERT_EQ(t.risingNotes.size(), 3);
    EXPECT_EQ(t.risingNotes[0].pitch, 60);
    EXPECT_EQ(t.risingNotes[1].pitch, 45);
    EXPECT_EQ(t.risingNotes[2].pitch, 70);
}
