// A recognizer keeps one SalienceRecord and resets it every hop; the results must match a fresh
// record per hop exactly, and no hop after the first may allocate.
#include "SalienceTestSupport.h"
#include "support/AllocationCounter.h"

#include "tracker/frontend/HarmonicSalience.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <random>
#include <vector>

namespace
{
// Passing an array member deduces T as the whole array type, so sizeof spans all rows and not a
// pointer. The comparison is stricter than ==, as 0.0f and -0.0f differ, and padding inside T
// would count too.
template <typename T>
bool SameBytes(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// A vector object holds pointers to its storage, so SameBytes on two vectors would compare
// addresses; this compares the lengths and then the elements.
template <typename T>
bool SameList(const std::vector<T>& a, const std::vector<T>& b)
{
    // The empty check keeps memcmp from being handed the null pointer that data() may return for
    // an empty vector.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Every field, bit for bit (so NaN results must match too).
::testing::AssertionResult SameRecord(const SalienceRecord& a, const SalienceRecord& b)
{
// The macro returns from SameRecord itself, so a failure names only the first differing field in
// the order below. A field added to SalienceRecord goes unchecked until it gets a line here.
#define STRANDEL_SAME(field, how)                                                                  \
    if (!how(a.field, b.field))                                                                    \
        return ::testing::AssertionFailure() << #field " differs";
    STRANDEL_SAME(salience, SameBytes)
    STRANDEL_SAME(bestF0, SameBytes)
    STRANDEL_SAME(binWidth, SameBytes)
    STRANDEL_SAME(harmonicBins, SameBytes)
    STRANDEL_SAME(harmonicValues, SameBytes)
    STRANDEL_SAME(cappedValues, SameBytes)
    STRANDEL_SAME(peakValues, SameBytes)
    STRANDEL_SAME(pitchSums, SameBytes)
    STRANDEL_SAME(sharpSpectrum, SameBytes)
    STRANDEL_SAME(magnitude, SameBytes)
    STRANDEL_SAME(peakOfBin, SameBytes)
    STRANDEL_SAME(sidePeakMask, SameBytes)
    STRANDEL_SAME(noiseFloor, SameBytes)
    STRANDEL_SAME(sortedSums, SameBytes)
    STRANDEL_SAME(rawSums, SameBytes)
    STRANDEL_SAME(pitchSupport, SameBytes)
    STRANDEL_SAME(peaks, SameList)
    STRANDEL_SAME(peakStarts, SameList)
    STRANDEL_SAME(peakEnds, SameList)
    STRANDEL_SAME(firstPitch, SameBytes)
    STRANDEL_SAME(peakTotal, SameBytes)
    STRANDEL_SAME(checkMemo, SameBytes)
#undef STRANDEL_SAME
    if (a.sortedPitches.size() != b.sortedPitches.size() || a.candidates.size() != b.candidates.size())
        return ::testing::AssertionFailure() << "list sizes differ";
    // The sizes are known to match here, so one index serves both lists. Members are compared one
    // by one, which keeps any padding in the element type out of the result.
    for (size_t i = 0; i < a.sortedPitches.size(); ++i)
        if (!SameBytes(a.sortedPitches[i].sum, b.sortedPitches[i].sum)
            || a.sortedPitches[i].pitch != b.sortedPitches[i].pitch)
            return ::testing::AssertionFailure() << "sortedPitches[" << i << "] differs";
    for (size_t i = 0; i < a.candidates.size(); ++i)
        if (!SameBytes(a.candidates[i].sum, b.candidates[i].sum) || a.candidates[i].pitch != b.candidates[i].pitch)
            return ::testing::AssertionFailure() << "candidates[" << i << "] differs";
    return ::testing::AssertionSuccess();
}

// Dense noise with many peaks, a NaN and a huge value: the hop most unlike its neighbours.
std::vector<float> RoughSpectrum()
{
    // The fixed seed repeats the same noise on each run, so a failure at this hop can be
    // reproduced.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<float> s(kSalienceBins);
    for (float& v : s)
        v = u(rng);
    s[0] = 0.0f;
    s[300] = 1e30f;
    s[500] = std::nanf("");
    return s;
}

struct ReuseCase
{
    int rate;
    bool mono;
    bool reset; // without the reset, the analysis alone must rewrite what it fills
};

// GoogleTest prints the parameter through this operator, so a failing case reads like "44100 poly
// reset" instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const ReuseCase& c)
{
    return out << c.rate << (c.mono ? " mono" : " poly") << (c.reset ? " reset" : " analysis only");
}
} // namespace

class SalienceRecordReuse : public ::testing::TestWithParam<ReuseCase>
{
};

TEST_P(SalienceRecordReuse, ReusedRecordMatchesAFreshOnePerHopWithoutAllocating)
{
    const ReuseCase c = GetParam();
    // Both analyses in a hop get the same spectrum, rate, exponent and last argument, so a
    // difference can only come from what the reused record held before.
    const int exponent = c.mono ? 18 : 8;
    // Tones low to high and back, chords of different sizes, silence and a rough hop, so that
    // every list grows and shrinks between hops.
    std::vector<std::vector<float>> hops = {
        ToneSpectrum(c.rate, c.mono, 82.41),  ToneSpectrum(c.rate, c.mono, 659.26),
        std::vector<float>(kSalienceBins, 0.0f), RoughSpectrum(),
        ToneSpectrum(c.rate, c.mono, 110.0),  ToneSpectrum(c.rate, c.mono, 1318.5),
        std::vector<float>(kSalienceBins, 0.0f), ToneSpectrum(c.rate, c.mono, 196.0),
    };
    // Created once outside the loop, so each hop starts from what the previous one left.
    auto reused = MakeRecord();
    for (size_t hop = 0; hop < hops.size(); ++hop)
    {
        // The fresh record is built and filled before the watch starts, which keeps its
        // allocations out of the count.
        auto fresh = MakeRecord();
        HarmonicSalience(*fresh, hops[hop].data(), c.rate, exponent, 1.5f);

        long allocations = 0;
        {
            // The watch spans only the reset and the analysis. Its count is copied out before the
            // scope ends, so the comparison and its messages are not counted.
            allocation_counter::ScopedAllocationWatch watch;
            if (c.reset)
                reused->Reset();
            HarmonicSalience(*reused, hops[hop].data(), c.rate, exponent, 1.5f);
            allocations = watch.Count();
        }
        EXPECT_TRUE(SameRecord(*reused, *fresh)) << "hop " << hop;
        // Hop 0 may still grow the lists; from hop 1 on the capacity must suffice, even for the
        // rough spectrum at hop 3.
        if (hop > 0)
        {
            EXPECT_EQ(allocations, 0) << "hop " << hop;
        }
        // What the recognizer and the candidate search leave behind in a hop.
        reused->checkMemo[1][40] = 1;
        // SameRecord compares pitchSupport, so it is dirtied only where Reset will clear it. The
        // checkMemo entry is set in both modes, so the analysis-only cases pass only if
        // HarmonicSalience clears it itself.
        if (c.reset)
            reused->pitchSupport[45] = 2.0f;
    }
}

// With the reset, both rates run in both setups; without it, one polyphonic and one monophonic
// case run.
INSTANTIATE_TEST_SUITE_P(FamiliesAndSetups, SalienceRecordReuse,
                         ::testing::Values(ReuseCase{44100, true, true}, ReuseCase{44100, false, true},
                                           ReuseCase{48000, true, true}, ReuseCase{48000, false, true},
                                           ReuseCase{44100, false, false}, ReuseCase{48000, true, false}));

TEST(SalienceRecordReset, RestoresEveryConstructionValue)
{
    auto used = MakeRecord();
    const std::vector<float> tone = ToneSpectrum(44100, false, 110.0);
    HarmonicSalience(*used, tone.data(), 44100, 8, 0.0f);
    used->pitchSupport[50] = 3.0f;
    used->checkMemo[2][60] = -1;
    // Guards against a hollow pass: if the analysis had found no candidates, Reset would have no
    // candidate list to empty.
    ASSERT_FALSE(used->candidates.empty());
    const size_t room = used->peaks.capacity();
    used->Reset();
    EXPECT_TRUE(SameRecord(*used, *MakeRecord()));
    // SameRecord looks at sizes and contents but not capacity, so this checks separately that
    // Reset kept the storage of the peak list.
    EXPECT_EQ(used->peaks.capacity(), room);
}
