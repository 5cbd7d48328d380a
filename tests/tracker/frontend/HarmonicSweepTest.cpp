/*
 * Checks the tables of candidate fundamentals for the two rate families and the sweeps that choose
 * the best one for each pitch slot. A sweep adds up the spectrum at a candidate's harmonic bins
 * and replaces the slot's current best only when the new sum is larger, so among equal sums the
 * first candidate offered wins. Table order is therefore part of the result, and much of the
 * testing concerns that order. Expected values are rebuilt from the fundamentals or read from the
 * table, then compared with sweeps over zero, single-bin and NaN spectra.
 */
#include "SalienceTestSupport.h"

#include "tracker/frontend/HarmonicSalience.h"
#include "tracker/frontend/HarmonicSweep.h"
#include "modules/framework/NoteConversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <ostream>
#include <vector>

namespace
{
// One rate family as test parameter, with the table and sweep that must be used together.
// upperCount is the length of the leading, ascending part of the table, count includes both parts,
// and the slot limits are inclusive.
struct Family
{
    const char* name;
    const HarmonicSweepTable& (*table)();
    void (*sweep)(SalienceRecord&, const float*);
    float binWidth;
    int count;
    int upperCount;
    int firstSlot;
    int lastSlot;
};

// For the 44 family the upper part runs from 230.25 to 252 bins in quarter steps, which makes
// 21.75 x 4 + 1 = 88 candidates. For the 48 family it runs from 218.75 to 245.25, making 107.
const Family kFamilies[] = {
    {"44", HarmonicSweepTable44, HarmonicSweep44, 44100.0f / 8192.0f, 961, 88, 36, 88},
    {"48", HarmonicSweepTable48, HarmonicSweep48, 48000.0f / 8192.0f, 938, 107, 36, 89},
};

// googletest finds this through the argument's namespace and prints the name for a failing
// parameter; otherwise it would fall back to dumping the bytes of the struct.
void PrintTo(const Family& family, std::ostream* os)
{
    *os << family.name;
}

// The fundamentals a slot is offered, in order.
std::vector<float> OfferedTo(const HarmonicSweepTable& table, int slot)
{
    // Table order is kept on purpose, since it settles ties. A slot that is not covered gives an
    // empty list, so callers must make sure a slot is covered before they take the front.
    std::vector<float> f0s;
    for (int i = 0; i < table.count; ++i)
        if (table.candidates[i].slot == slot)
            f0s.push_back(table.candidates[i].f0);
    return f0s;
}

// Both ends are included, and the direction follows from which end is larger: 238 to 252 gives 57
// values. Quarters are exact in float, so repeated adding does not drift and the end value is hit
// exactly.
std::vector<float> QuarterSteps(float from, float to)
{
    std::vector<float> f0s;
    const float step = from <= to ? 0.25f : -0.25f;
    for (float f = from; step > 0 ? f <= to : f >= to; f += step)
        f0s.push_back(f);
    return f0s;
}

std::vector<float> Concat(std::vector<float> a, const std::vector<float>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
} // namespace

class HarmonicSweepFamily : public ::testing::TestWithParam<Family>
{
};

TEST_P(HarmonicSweepFamily, CandidateListFollowsTheRules)
{
    const Family& family = GetParam();
    const HarmonicSweepTable& table = family.table();
    ASSERT_EQ(table.count, family.count);

    for (int i = 0; i < table.count; ++i)
    {
        const SweepCandidate& c = table.candidates[i];
        // Quarter bins; the upper range first (ascending), then the lower range (descending).
        EXPECT_EQ(c.f0 * 4.0f, std::floor(c.f0 * 4.0f));
        EXPECT_GE(c.slot, family.firstSlot);
        EXPECT_LE(c.slot, family.lastSlot);
        // The slot is the nearest whole pitch of the fundamental's frequency, found by turning
        // bins into hertz with the family's bin width.
        EXPECT_EQ(c.slot, int(std::floor(HzToPitch(c.f0 * family.binWidth) + 0.5f))) << c.f0;

        // Harmonic h at floor(h f0 + 0.5), stopping before the first bin of 1023 or more.
        int expectedCount = 0;
        // Harmonics count from 1 but are stored from index 0. The harmonics that fit form an
        // unbroken run, so harmonicCount alone tells how many entries of bins may be read.
        for (int h = 1; h <= 11 && std::floor(float(h) * c.f0 + 0.5f) < 1023.0f; ++h)
        {
            EXPECT_EQ(c.bins[h - 1], int(std::floor(float(h) * c.f0 + 0.5f)));
            ++expectedCount;
        }
        EXPECT_EQ(c.harmonicCount, expectedCount) << c.f0;
    }
    // The two parts meet without a gap: the lower one starts a quarter bin below the first upper
    // candidate. The stop rule for the upper part rounds to whole hertz before taking the pitch,
    // unlike the slot rule above: 252.25 bins in the 44 family is about 1357.9 Hz and counts as
    // 1358, which already belongs to slot 89.
    const SweepCandidate& lastUpper = table.candidates[family.upperCount - 1];
    const SweepCandidate& firstLower = table.candidates[family.upperCount];
    EXPECT_EQ(firstLower.f0, table.candidates[0].f0 - 0.25f);
    EXPECT_LT(lastUpper.f0, 260.0f);
    // The next upper candidate would be the first of the stop slot.
    EXPECT_EQ(int(std::floor(HzToPitch(std::floor((lastUpper.f0 + 0.25f) * family.binWidth + 0.5f)) + 0.5f)),
              family.lastSlot + 1);
}

TEST_P(HarmonicSweepFamily, ZeroSpectrumGivesZeroOnTheCoveredSlots)
{
    const Family& family = GetParam();
    auto r = MakeRecord();
    std::vector<float> zero(kSalienceBins, 0.0f);
    family.sweep(*r, zero.data());
    for (int p = 0; p < kSaliencePitches; ++p)
    {
        const bool covered = p >= family.firstSlot && p <= family.lastSlot;
        EXPECT_EQ(r->salience[p], covered ? 0.0f : -10000.0f) << p;
        // Every sum is 0 here. The first candidate beats the starting value -10000 and later ones
        // merely equal it, so the slot keeps the first. Slots outside the sweep keep -10000 and a
        // fundamental of 0.
        const float first = covered ? OfferedTo(family.table(), p).front() : 0.0f;
        EXPECT_EQ(r->bestF0[p], first) << p;
    }
}

TEST_P(HarmonicSweepFamily, SingleBinGoesToTheFirstCandidateHoldingIt)
{
    const Family& family = GetParam();
    auto r = MakeRecord();
    std::vector<float> s(kSalienceBins, 0.0f);
    // A candidate with a harmonic on bin 100 sums to 1 and any other to 0. Both 50, through its
    // second harmonic, and 25, through its fourth, qualify.
    s[100] = 1.0f;
    family.sweep(*r, s.data());

    // Using float as the key works because the fundamentals are exact quarters, and the lookups
    // below use values from the same table.
    std::map<float, bool> holds;
    const HarmonicSweepTable& table = family.table();
    for (int i = 0; i < table.count; ++i)
    {
        const SweepCandidate& c = table.candidates[i];
        bool any = false;
        for (int h = 0; h < c.harmonicCount; ++h)
            any = any || c.bins[h] == 100;
        holds[c.f0] = any;
    }
    int slotsWithBin = 0;
    for (int p = family.firstSlot; p <= family.lastSlot; ++p)
    {
        const std::vector<float> offered = OfferedTo(table, p);
        // If no candidate of the slot touches the bin, all sums tie at 0 and the first one offered
        // stays. Otherwise the first that touches it wins, even when later ones reach 1 as well.
        float expected = offered.front();
        float expectedSum = 0.0f;
        for (float f0 : offered)
            if (holds[f0])
            {
                expected = f0;
                expectedSum = 1.0f;
                ++slotsWithBin;
                break;
            }
        EXPECT_EQ(r->salience[p], expectedSum) << p;
        EXPECT_EQ(r->bestF0[p], expected) << p;
    }
    // Guards against an empty test: if hardly any slot held the bin, the loop would just repeat
    // the zero spectrum case.
    EXPECT_GT(slotsWithBin, 5);
}

TEST_P(HarmonicSweepFamily, NaNSumsNeverUpdate)
{
    const Family& family = GetParam();
    auto r = MakeRecord();
    std::vector<float> s(kSalienceBins, 0.0f);
    // A sum that includes this bin is NaN, and comparing NaN with the current best is false, so
    // such a candidate cannot take the slot or block the ones after it.
    s[200] = std::numeric_limits<float>::quiet_NaN();
    family.sweep(*r, s.data());
    const HarmonicSweepTable& table = family.table();
    for (int p = family.firstSlot; p <= family.lastSlot; ++p)
    {
        // The first candidate of the slot without a harmonic at bin 200 wins, if any.
        float expected = 0.0f;
        for (float f0 : OfferedTo(table, p))
        {
            bool holdsNaN = false;
            for (int h = 1; h <= 11 && std::floor(float(h) * f0 + 0.5f) < 1023.0f; ++h)
                holdsNaN = holdsNaN || std::floor(float(h) * f0 + 0.5f) == 200.0f;
            if (!holdsNaN)
            {
                expected = f0;
                break;
            }
        }
        EXPECT_FALSE(std::isnan(r->salience[p]));
        EXPECT_EQ(r->bestF0[p], expected) << p;
        EXPECT_EQ(r->salience[p], expected == 0.0f ? -10000.0f : 0.0f) << p;
    }
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, HarmonicSweepFamily, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) { return std::string("Rate") + info.param.name; });

TEST(HarmonicSweep44, SlotOrderOfTheDocumentedCases)
{
    const HarmonicSweepTable& t = HarmonicSweepTable44();
    EXPECT_EQ(OfferedTo(t, 88), QuarterSteps(238.0f, 252.0f));
    // Slot 87 straddles the two parts of the table: it gets the start of the ascending part first
    // and then the top of the descending part.
    EXPECT_EQ(OfferedTo(t, 87), Concat(QuarterSteps(230.25f, 237.75f), QuarterSteps(230.0f, 224.75f)));
    // Four slots take their candidates at or below an octave-aligned fundamental first
    // (descending), and only then the few above it.
    struct Late
    {
        int slot;
        float upTo;
        float lateFrom;
        float lateTo;
    };
    // For slot 75 the order is 115 downwards, then 118.75 down to 115.25, a tail of 15 candidates.
    // On a tie 115 is therefore chosen although higher fundamentals belong to the same slot.
    const Late late[] = {{75, 115.0f, 118.75f, 115.25f}, {63, 57.5f, 59.25f, 57.75f},
                         {51, 28.75f, 29.5f, 29.0f}, {39, 14.25f, 14.75f, 14.5f}};
    for (const Late& c : late)
    {
        const std::vector<float> offered = OfferedTo(t, c.slot);
        const std::vector<float> tail = QuarterSteps(c.lateFrom, c.lateTo);
        // The list must be longer than its tail, both for the split to be valid and for
        // head.back() to exist.
        ASSERT_GT(offered.size(), tail.size());
        const std::vector<float> head(offered.begin(), offered.end() - long(tail.size()));
        // The lower end is taken from the list itself, so this fixes the start and the quarter
        // steps; which slot each candidate belongs to is checked with the candidate rules.
        EXPECT_EQ(head, QuarterSteps(c.upTo, head.back())) << c.slot;
        EXPECT_EQ(std::vector<float>(offered.end() - long(tail.size()), offered.end()), tail) << c.slot;
    }
    // Every other slot of the lower range is offered its candidates in descending order.
    for (int p = 36; p <= 86; ++p)
    {
        if (p == 75 || p == 63 || p == 51 || p == 39)
            continue;
        const std::vector<float> offered = OfferedTo(t, p);
        for (size_t i = 1; i < offered.size(); ++i)
            EXPECT_EQ(offered[i], offered[i - 1] - 0.25f) << p;
    }
}

TEST(HarmonicSweep48, SlotOrderHasNoException)
{
    const HarmonicSweepTable& t = HarmonicSweepTable48();
    EXPECT_EQ(OfferedTo(t, 89), QuarterSteps(231.75f, 245.25f));
    EXPECT_EQ(OfferedTo(t, 88), QuarterSteps(218.75f, 231.5f));
    // The descending part starts exactly at the top of slot 87, so here no slot takes candidates
    // from both parts.
    EXPECT_EQ(OfferedTo(t, 87), QuarterSteps(218.5f, 206.5f));
    for (int p = 36; p <= 87; ++p)
    {
        const std::vector<float> offered = OfferedTo(t, p);
        for (size_t i = 1; i < offered.size(); ++i)
            EXPECT_EQ(offered[i], offered[i - 1] - 0.25f) << p;
    }
}

TEST(HarmonicSweep, DocumentedFirstCandidatesOfAZeroSpectrum)
{
    std::vector<float> zero(kSalienceBins, 0.0f);
    auto r = MakeRecord();
    HarmonicSweep44(*r, zero.data());
    const std::pair<int, float> expected44[] = {{36, 12.5f}, {75, 115.0f}, {86, 224.5f}, {87, 230.25f}, {88, 238.0f}};
    for (auto [slot, f0] : expected44)
        EXPECT_EQ(r->bestF0[slot], f0) << slot;
    // The record still holds the results of the other sweep, with sums of 0. The new sweep has to
    // reset the slots first, or its own zero sums would merely tie and the old fundamentals would
    // remain.
    HarmonicSweep48(*r, zero.data());
    const std::pair<int, float> expected48[] = {{36, 11.25f}, {75, 109.25f}, {87, 218.5f}, {88, 218.75f}};
    for (auto [slot, f0] : expected48)
        EXPECT_EQ(r->bestF0[slot], f0) << slot;
}

TEST(HarmonicSweep, HarmonicCountsByFundamental)
{
    const HarmonicSweepTable& t = HarmonicSweepTable44();
    std::map<float, int> counts;
    for (int i = 0; i < t.count; ++i)
        counts[t.candidates[i].f0] = t.candidates[i].harmonicCount;
    // The pairs stand on either side of the limit at bin 1023. Harmonic 11 of 92.75 rounds to bin
    // 1020 and counts, while 11 x 93 is 1023 and does not. For 102.25 the tenth harmonic is
    // 1022.5, which rounds up to 1023 and is dropped.
    const std::pair<float, int> expected[] = {{92.75f, 11}, {93.0f, 10}, {102.0f, 10}, {102.25f, 9}, {113.5f, 9},
                                              {113.75f, 8}, {127.75f, 8}, {128.0f, 7}, {146.0f, 7}, {146.25f, 6},
                                              {170.25f, 6}, {170.5f, 5}, {204.25f, 5}, {204.5f, 4}, {252.0f, 4}};
    for (auto [f0, count] : expected)
        EXPECT_EQ(counts.at(f0), count) << f0;
    // Halves round up: 28.75 x 2 = 57.5 lands in bin 58.
    const SweepCandidate* c = std::find_if(t.candidates, t.candidates + t.count,
                                           [](const SweepCandidate& x) { return x.f0 == 28.75f; });
    // Stops the test before the end pointer is dereferenced if 28.75 is missing from the table.
    ASSERT_NE(c, t.candidates + t.count);
    EXPECT_EQ(c->bins[1], 58);
}

TEST(HarmonicSweep, BaseRateChoosesTheFamily)
{
    std::vector<float> zero(kSalienceBins, 0.0f);
    // Rates within 150 of 48000 use the 48 family, while 48200 already falls to the 44 family. The
    // bin width is that of the family, 48000 / 8192 or 44100 / 8192, and not of the rate passed
    // in. Both quotients are exact in float, so they can be compared for equality.
    const std::pair<int, float> cases[] = {{48150, 5.859375f}, {47850, 5.859375f}, {48000, 5.859375f},
                                           {48200, 5.38330078125f}, {44100, 5.38330078125f}};
    for (auto [rate, width] : cases)
    {
        auto r = MakeRecord();
        HarmonicSalience(*r, zero.data(), rate, 18, 1.5f);
        EXPECT_EQ(r->binWidth, width) << rate;
        const bool family48 = width == 5.859375f;
        // Slot 89 is covered by the 48 family alone, and slot 36 starts with a different
        // fundamental in each, so the two checks show which sweep really ran.
        EXPECT_EQ(r->salience[89], family48 ? 0.0f : -10000.0f) << rate;
        EXPECT_EQ(r->bestF0[36], family48 ? 11.25f : 12.5f) << rate;
    }
}
