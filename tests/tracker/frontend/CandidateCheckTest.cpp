/*
 * Checks the decision whether one pitch counts as a note, from its single rules up to whole
 * chords. The first tests fill a record by hand with just the fields a rule reads, which lets them
 * sit exactly on a threshold. The later ones let HopAnalysis feed chords hop by hop and judge the
 * record it leaves, comparing the three verification modes with each other and with a table of
 * bounds. The last one goes through CheckCandidate with a note already taken, passed as a bit mask
 * of the other notes.
 */
#include "HopAnalysisSupport.h"
#include "SalienceTestSupport.h"

#include "tracker/frontend/CandidateCheck.h"
#include "tracker/frontend/HarmonicTableTests.h"
#include "tracker/frontend/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace
{
// Builds the mask of other notes that the checks take, one NoteBit per pitch. A repeated pitch
// changes nothing, and an empty list gives 0, which means no other notes.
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
    // The accepted cases hold a pair exactly 12 semitones apart around P: 7 + 5, 8 + 4, 5 + 7 or 6
    // + 6. A pair 13 apart is refused, and so is the narrower 4 + 4 and a note on one side only.
    // In the last case the extra note at P + 12 does not spoil the pair nearer to P.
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
    // Both limits are strict. The clear top has 10 > 1.5 * 6 = 9 and 3 / 10 = 0.3 > 0.2; the next
    // two rows land exactly on 9 and on 0.2 and fail. With no peak energy the divisor is 0.01, so
    // 0.003 / 0.01 = 0.3 passes.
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
        // A new record for each case, so that no verdict cached by the case before can answer for
        // it. An entry of 0 in checkMemo means undecided, 1 accepted and -1 refused.
        auto r = MakeRecord();
        r->sortedPitches = {{c.first, 50}, {c.second, 45}};
        r->pitchSums[50] = c.pitchSum;
        r->peakTotal = c.peakTotal;
        EXPECT_EQ(CheckCandidate(*r, 50, 0, c.relaxed), c.accepted) << c.name;
        // Only a check that went on to the verification (with no other notes, the above mode)
        // leaves a verdict in the cache; the unsupported pitch stops before it unless relaxed.
        EXPECT_EQ(r->checkMemo[1][50], c.relaxed ? -1 : 0) << c.name;
    }
    // The same numbers as the accepted clear top. Only the pitch asked for, or the mask of other
    // notes, differs, so the refusals come from that difference.
    auto r = MakeRecord();
    r->sortedPitches = {{10.0f, 50}, {6.0f, 45}};
    r->pitchSums[50] = 3.0f;
    r->peakTotal = 10.0f;
    EXPECT_FALSE(CheckCandidate(*r, 45, 0, false)) << "only the first pitch is the clear top";
    EXPECT_FALSE(CheckCandidate(*r, 50, NoteBit(40), false)) << "only with no other notes";
}

TEST(CandidateCheck, CachedVerdictDecidesTheVerification)
{
    // Both rounds use the same evidence, so a differing answer can come only from the cached
    // verdict. The partial and the candidate entry are there to let pitch 50 through the other
    // steps; without them a verdict of 1 might not be enough.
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
    // 27 and 92 lie one step outside the range 28 to 91 that the tests on real hops walk through.
    // A pitch of -1 could not index a table, so the range has to be checked before anything is
    // read for the pitch.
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
    // The rule holds on both sides, so each case runs with the neighbour a semitone below and a
    // semitone above.
    for (int side : {-1, 1})
        for (const auto& c : cases)
        {
            // The two pitches have their single partials in bins 100 and 200, on either side of
            // 150, so neither takes the other's bin. The neighbour is always a candidate, while
            // pitch 50 is one only where the case says so.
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
    // Counts in the order above, plain, inside, from the strictest to the loosest. Nesting alone
    // would also hold if the modes were equal or refused everything, so the counts must rise
    // strictly and the first must not be zero.
    int accepted[3] = {};
    for (int rate : {44100, 48000})
    {
        // One analysis runs through all chords of a rate, so a chord is judged after the sound of
        // the one before it, not from a fresh start.
        HopAnalysis hops(rate, false);
        const std::vector<std::vector<int>> chords = {{40}, {40, 47, 52, 56, 59, 64}, {45, 52, 57, 61, 64},
                                                      {55, 59, 62, 67}, {76}, {43, 50, 55, 59, 62, 67}};
        for (const auto& chord : chords)
            for (int hop = 0; hop < 12; ++hop)
            {
                hops.Hop(chord);
                // The hops in between are still fed in, but only 3, 7 and 11 are judged. That
                // makes 2 rates * 6 chords * 3 hops * 64 pitches = 2304 verdicts per mode.
                if (hop % 4 != 3)
                    continue;
                for (int p = 28; p <= 91; ++p)
                {
                    const bool above = VerifyCandidate(*hops.record, p, true, false);
                    const bool plain = VerifyCandidate(*hops.record, p, false, false);
                    const bool inside = VerifyCandidate(*hops.record, p, false, true);
                    // Written as an implication: it fails only when the stricter mode accepts a
                    // pitch that the looser one refuses.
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

// The bounds of the three verification modes, written out as a table and checked against the
// verdicts on real hops (a dash is NaN: no test in that mode).
TEST(CandidateCheck, VerificationFollowsTheBoundTableOfEachMode)
{
    using Measure = std::function<float(const SalienceRecord&, int)>;
    const float _ = std::nanf("");
    auto R = [](int k) { return Measure([k](const SalienceRecord& r, int p) { return HalfGridRatio(r, p, k); }); };
    auto T = [](int k) { return Measure([k](const SalienceRecord& r, int p) { return ThirdGridRatio(r, p, k); }); };
    // Takes a maker of measures, such as R or T, and gives the median of its results for k from 1
    // to 5, so one or two stray ratios do not decide the row. In prod below, all five count.
    auto med = [](std::function<Measure(int)> of) {
        return Measure([of](const SalienceRecord& r, int p) {
            return Median5(of(1)(r, p), of(2)(r, p), of(3)(r, p), of(4)(r, p), of(5)(r, p));
        });
    };
    auto prod = [](std::function<Measure(int)> of) {
        return Measure([of](const SalienceRecord& r, int p) {
            float x = 1.0f;
            for (int k = 1; k <= 5; ++k)
                x *= of(k)(r, p);
            return x;
        });
    };
    auto gain = [](int i) { return Measure([i](const SalienceRecord& r, int p) { return IntervalGain(r, p, i); }); };
    // The columns run above, inside, plain, and the mode numbers 0, 1, 2 used by expected follow
    // them. The counters of the nesting test use another order, with plain before inside.
    const struct
    {
        Measure measure;
        float above, inside, plain;
    } table[] = {
        {R(2), 1.03f, _, 1.02f},          {R(1), 1.02f, _, 1.01f},
        {med(R), 1.0f, 0.95f, 0.95f},     {med(T), 1.0f, 0.95f, 0.95f},
        {T(2), 1.05f, _, 1.03f},          {prod(R), 1.2f, _, 1.2f},
        {T(1), 1.05f, _, 1.03f},          {prod(T), 1.2f, _, 1.2f},
        {gain(7), 0.1f, _, _},            {gain(12), 0.15f, _, _},
        {gain(19), 0.15f, _, _},          {SemitoneBelowRatio, 1.1f, _, _},
        {SemitoneAboveRatio, 1.1f, _, _}, {FifthBelowRatio, 1.2f, 1.1f, 1.1f},
        {OctaveBelowRatio, 1.2f, 1.1f, 1.1f}, {TwelfthBelowRatio, 1.2f, 1.1f, 1.1f},
    };
    auto expected = [&](const SalienceRecord& r, int p, int mode) {
        // These three limits are shared by all modes. They are written as a negated comparison so
        // that a NaN measure is refused; a plain "less than" would let it through.
        if (!(HarmonicShapeCheck(r, p) >= 0.5f) || !(FloorVote(r, p, 1.0f) > 0.7f) || !(UpperPitchRatio(r, p) > 0.9f))
            return false;
        for (const auto& row : table)
        {
            const float bound = mode == 0 ? row.above : (mode == 1 ? row.inside : row.plain);
            // A value equal to the bound passes, so a ratio of exactly 1.2 meets a bound of 1.2.
            // An empty cell has to be found with isnan, since NaN compares unequal even to itself.
            if (!std::isnan(bound) && row.measure(r, p) < bound)
                return false;
        }
        return true;
    };
    // Counts what the table accepts in the inside mode. Were it zero, that mode would have been
    // compared on refusals alone.
    int checked = 0;
    // The fixed seed gives the same chords on each run: one to five notes from 40 to 79, where a
    // pitch may come up twice.
    std::mt19937 rng(5);
    for (int rate : {44100, 48000})
        for (bool mono : {false, true})
        {
            HopAnalysis hops(rate, mono);
            for (int chord = 0; chord < 12; ++chord)
            {
                std::vector<int> notes;
                for (int n = 1 + int(rng() % 5); n > 0; --n)
                    notes.push_back(40 + int(rng() % 40));
                for (int hop = 0; hop < 8; ++hop)
                {
                    hops.Hop(notes);
                    if (hop % 4 != 3)
                        continue;
                    const SalienceRecord& r = *hops.record;
                    for (int p = 28; p <= 91; ++p)
                    {
                        EXPECT_EQ(VerifyCandidate(r, p, true, false), expected(r, p, 0)) << p;
                        EXPECT_EQ(VerifyCandidate(r, p, false, true), expected(r, p, 1)) << p;
                        EXPECT_EQ(VerifyCandidate(r, p, false, false), expected(r, p, 2)) << p;
                        checked += expected(r, p, 1);
                    }
                }
            }
        }
    EXPECT_GT(checked, 0);
}

// A pitch at a harmonic or sub-harmonic position of a taken note is not a note when the taken
// note's partials are all its evidence; played together with that note, the same pitch is one.
TEST(CandidateCheck, HarmonicAndSubHarmonicOfATakenNoteNeedEvidenceOfTheirOwn)
{
    // The unplayed pitches sit where the taken note has a partial, or the reverse: 45 to 69 is 24
    // semitones, four times the frequency; 45 to 73 is 28, close to five times; 64 down to 45 is
    // 19, close to a third. The played rows repeat some of these pairs with both notes sounding.
    const struct
    {
        int taken, candidate;
        bool played;
    } cases[] = {
        {45, 69, false}, {45, 73, false}, {50, 74, false}, {50, 78, false}, {45, 81, false},
        {57, 45, false}, {64, 52, false}, {64, 45, false}, {69, 50, false},
        {45, 69, true},  {50, 74, true},  {57, 45, true},  {64, 45, true},
        // The octave and twelfth over a taken note.
        {45, 57, false}, {50, 62, false}, {45, 64, false}, {50, 69, false},
        {45, 57, true},  {50, 62, true},  {45, 64, true},  {50, 69, true},
    };
    for (const auto& c : cases)
    {
        HopAnalysis hops(44100, false);
        std::vector<int> notes = {c.taken};
        if (c.played)
            notes.push_back(c.candidate);
        int accepted = 0;
        for (int hop = 0; hop < 8; ++hop)
        {
            hops.Hop(notes);
            // The first three hops are left out, so five are counted. A played pitch needs to be
            // accepted in just one of them, while a pitch that was not played must be refused in
            // all five.
            if (hop >= 3)
                accepted += CheckCandidate(*hops.record, c.candidate, NoteBit(c.taken), false) ? 1 : 0;
        }
        if (c.played)
            EXPECT_GT(accepted, 0) << c.candidate << " played with " << c.taken;
        else
            EXPECT_EQ(accepted, 0) << c.candidate << " beside " << c.taken << " alone";
    }
}
