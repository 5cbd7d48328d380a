#include "HopAnalysisSupport.h"
#include "SalienceTestSupport.h"

#include "tracker/frontend/CandidateCheck.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
uint64_t Set(std::initializer_list<int> pitches)
{
    uint64_t s = 0;
    for (int p : pitches)
        s |= NoteBit(p);
    return s;
}
} // namespace

TEST(CandidateCheck, InsideFlagNeedsANoteBelowAndAboveWithinAnOctave)
{
    const int P = 60;
    const struct
    {
        uint64_t others;
        bool inside;
    } cases[] = {
        {Set({P - 7, P + 5}), true},  {Set({P - 8, P + 4}), true},  {Set({P - 5, P + 7}), true},
        {Set({P - 6, P + 6}), true},  {Set({P - 8, P + 5}), false}, {Set({P - 4, P + 4}), false},
        {Set({P - 5, P + 8}), false}, {Set({P - 7}), false},        {Set({P - 7, P + 5, P + 12}), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SitsInsideChordSpan(P, c.others), c.inside) << std::hex << c.others;
}

TEST(CandidateCheck, ClearTopIsAcceptedAtOnceUnlessRelaxed)
{
    const struct
    {
        const char* name;
        float first, second, pitchSum, peakTotal;
        bool relaxed, accepted;
    } cases[] = {
        {"clear top", 10.0f, 6.0f, 3.0f, 10.0f, false, true},
        {"first exactly 1.5 times the second", 9.0f, 6.0f, 3.0f, 10.0f, false, false},
        {"pitch sum exactly 0.2 of the peaks", 10.0f, 6.0f, 2.0f, 10.0f, false, false},
        {"no peak energy divides by 0.01", 10.0f, 6.0f, 0.003f, 0.0f, false, true},
        {"relaxed goes through every step", 10.0f, 6.0f, 3.0f, 10.0f, true, false},
    };
    for (const auto& c : cases)
    {
        auto r = MakeRecord();
        r->sortedPitches = {{c.first, 50}, {c.second, 45}};
        r->pitchSums[50] = c.pitchSum;
        r->peakTotal = c.peakTotal;
        EXPECT_EQ(CheckCandidate(*r, 50, 0, c.relaxed), c.accepted) << c.name;
        // Only a check that went on to the verification (with no other notes, the above mode)
        // leaves a verdict in the cache; the unsupported pitch stops before it unless relaxed.
        EXPECT_EQ(r->checkMemo[1][50], c.relaxed ? -1 : 0) << c.name;
    }
    auto r = MakeRecord();
    r->sortedPitches = {{10.0f, 50}, {6.0f, 45}};
    r->pitchSums[50] = 3.0f;
    r->peakTotal = 10.0f;
    EXPECT_FALSE(CheckCandidate(*r, 45, 0, false)) << "only the first pitch is the clear top";
    EXPECT_FALSE(CheckCandidate(*r, 50, NoteBit(40), false)) << "only with no other notes";
}

TEST(CandidateCheck, CachedVerdictDecidesTheVerification)
{
    for (int verdict : {1, -1})
    {
        auto r = MakeRecord();
        r->harmonicBins[50][1] = 100;
        r->harmonicValues[50][1] = 1.0f;
        r->candidates = {{1.0f, 50}};
        r->checkMemo[1][50] = verdict; // no other notes: the above mode
        EXPECT_EQ(CheckCandidate(*r, 50, 0, true), verdict > 0);
        EXPECT_EQ(r->checkMemo[1][50], verdict);
    }
}

TEST(CandidateCheck, OutsideTheAnalysedPitchesNothingPasses)
{
    auto r = MakeRecord();
    for (int p : {-1, 0, 27, 92, 1000})
        EXPECT_FALSE(CheckCandidate(*r, p, 0, true)) << p;
}

TEST(CandidateCheck, SemitoneNeighbourMustOwnStrictlyLess)
{
    const struct
    {
        const char* name;
        bool candidate;
        float own, neighbour;
        bool beats;
    } cases[] = {
        {"stronger than its neighbour", true, 2.0f, 1.9f, true},
        {"equal owned sums", true, 2.0f, 2.0f, false},
        {"weaker", true, 2.0f, 2.5f, false},
        {"not a candidate", false, 2.0f, 0.0f, false},
        {"nothing of its own", true, 0.0f, 0.0f, false},
    };
    for (int side : {-1, 1})
        for (const auto& c : cases)
        {
            auto r = MakeRecord();
            SetRegions(*r, {0, 150});
            r->harmonicBins[50][1] = 100;
            r->harmonicValues[50][1] = c.own;
            r->harmonicBins[50 + side][1] = 200;
            r->harmonicValues[50 + side][1] = c.neighbour;
            if (c.candidate)
                r->candidates.push_back({1.0f, 50});
            r->candidates.push_back({1.0f, 50 + side});
            EXPECT_EQ(BeatsSemitoneNeighbours(*r, 50, 0), c.beats) << c.name << " side " << side;
            // The neighbour's own note counts whole, whatever the owner map says.
            EXPECT_EQ(BeatsSemitoneNeighbours(*r, 50, NoteBit(50 + side)), c.beats) << c.name;
        }
}

// The above mode has the highest bounds and the most tests, the inside mode the fewest: over
// real hops a pitch accepted in a stricter mode is accepted in the looser ones, and each mode
// refuses some pitch that the next looser one accepts.
TEST(CandidateCheck, VerificationModesNestFromAboveToPlainToInside)
{
    int accepted[3] = {};
    for (int rate : {44100, 48000})
    {
        HopAnalysis hops(rate, false);
        const std::vector<std::vector<int>> chords = {{40}, {40, 47, 52, 56, 59, 64}, {45, 52, 57, 61, 64},
                                                      {55, 59, 62, 67}, {76}, {43, 50, 55, 59, 62, 67}};
        for (const auto& chord : chords)
            for (int hop = 0; hop < 12; ++hop)
            {
                hops.Hop(chord);
                if (hop % 4 != 3)
                    continue;
                for (int p = 28; p <= 91; ++p)
                {
                    const bool above = VerifyCandidate(*hops.record, p, true, false);
                    const bool plain = VerifyCandidate(*hops.record, p, false, false);
                    const bool inside = VerifyCandidate(*hops.record, p, false, true);
                    EXPECT_TRUE(!above || plain) << p;
                    EXPECT_TRUE(!plain || inside) << p;
                    accepted[0] += above;
                    accepted[1] += plain;
                    accepted[2] += inside;
                }
            }
    }
    EXPECT_LT(accepted[0], accepted[1]);
    EXPECT_LT(accepted[1], accepted[2]);
    EXPECT_GT(accepted[0], 0);
}
