// Peak regions, the region-maximum sum, the parabolic peak lists and the selected lists of the
// final tracking stage on hand-made spectra.
#include "StageSpectraSupport.h"

#include "tracker/modules/FinalStagePeaks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double kRate = 44100.0;
}

// With every bin at zero there is no rise to split the spectrum, so the map is a single region 0
// over the whole grid, and bin 2048, just past it, reads as outside. Each selected list still
// holds one entry, the sentinel of frequency 0 and magnitude 100, so a list's size is one more
// than its number of real peaks.
TEST(FinalStagePeaks, SilenceHasOneRegionNoPeaksAndSentinelOnlyLists)
{
    LevelFrontEnd front;
    const StageSpectrum silent = HandSpectrum().Stage();
    RegionMap map;
    map.Build(silent);
    for (int b = 0; b < StageSpectrum::kBins; ++b)
        ASSERT_EQ(map.At(b), 0);
    EXPECT_EQ(map.At(2048), kOutsideRegion);
    RawPeakList p0, p1, p2;
    FindInterpolatedPeaks(silent, kRate / 4096, p0);
    FindInterpolatedPeaks(silent, kRate / 4096, p1);
    FindInterpolatedPeaks(silent, kRate / 4096, p2);
    EXPECT_TRUE(p1.empty());
    SelectedPeakList q0, q1, q2;
    SelectPeaks(front.dft, kRate, p0, p1, p2, silent, q0, q1, q2);
    for (const SelectedPeakList* q : { &q0, &q1, &q2 })
    {
        ASSERT_EQ(q->size(), 1);
        EXPECT_EQ((*q)[0].frequency, 0.0f);
        EXPECT_EQ((*q)[0].magnitude, 100.0f);
    }
}

TEST(FinalStagePeaks, NonFiniteMagnitudesReadAsZeroAndBinsPastTheGridAsNothing)
{
    std::vector<float> bins(4096, 0.0f);
    bins[10] = std::numeric_limits<float>::quiet_NaN();
    bins[11] = std::numeric_limits<float>::infinity();
    bins[2047] = 1.0f;
    StageSpectrum s;
    s.Load(bins.data());
    EXPECT_EQ(s.Magnitude(10), 0.0f);
    EXPECT_EQ(s.Magnitude(11), 0.0f);
    // Halfway between bin 2047, which holds 1, and the position past the grid, which counts as 0:
    // 0.5 * 1 + 0.5 * 0 = 0.5.
    EXPECT_DOUBLE_EQ(s.Interpolated(2047.5), 0.5);
    EXPECT_EQ(s.Interpolated(2100.0), 0.0);
    EXPECT_EQ(s.Interpolated(std::nan("")), 0.0);
}

// Raw peaks come out largest first, so the 2.0 at bin 300 precedes the 1.0 at bin 100 although it
// lies higher in frequency. The bin width passed here is 10 Hz, which puts bin 300 at exactly 3000
// Hz.
TEST(FinalStagePeaks, ParabolicVertexAndOrderByMagnitude)
{
    HandSpectrum h;
    h.bins[100] = 1.0f, h.bins[99] = 0.5f, h.bins[101] = 0.25f; // vertex left of the bin
    h.Peak(300, 2.0f);
    h.bins[500] = h.bins[501] = 0.7f; // a bin equal to a neighbour is no strict peak
    RawPeakList peaks;
    FindInterpolatedPeaks(h.Stage(), 10.0, peaks);
    ASSERT_EQ(peaks.size(), 2);
    EXPECT_FLOAT_EQ(peaks[0].frequency, 3000.0f);
    EXPECT_FLOAT_EQ(peaks[0].magnitude, 2.0f);
    // The vertex of the parabola through 0.5, 1 and 0.25: delta = 0.25 / (2 * -1.25) = -0.1 bin,
    // so the peak lies at 99.9 bins, or 999 Hz, and its height is 1 + 0.25 * 0.1 / 4 = 1.00625.
    const double delta = (0.5 - 0.25) / (2.0 * (0.5 - 2.0 + 0.25));
    EXPECT_FLOAT_EQ(peaks[1].frequency, float((100.0 + delta) * 10.0));
    EXPECT_FLOAT_EQ(peaks[1].magnitude, float(1.0 - 0.25 * delta / 4.0));
}

TEST(FinalStagePeaks, MediumListKeepsTheFiftyLargestOrderedByFrequencyAfterTheSentinel)
{
    LevelFrontEnd front;
    HandSpectrum h;
    // Peaks stand 30 bins apart, from bin 10 to bin 1780, and fall from 0.060 to 0.001. The fifty
    // largest are therefore k = 0 to 49, ending at bin 1480 with 0.011; the ten above that are
    // cut.
    for (int k = 0; k < 60; ++k)
        h.Peak(10 + 30 * k, 0.001f * float(60 - k)); // the largest at the lowest frequency
    const StageSpectrum s = h.Stage();
    RawPeakList p;
    FindInterpolatedPeaks(s, kRate / 4096, p);
    ASSERT_EQ(p.size(), 60);
    RawPeakList none;
    SelectedPeakList q0, q1, q2;
    // Only the medium list gets raw peaks, so the limit of fifty is seen on q1 alone; 51 entries
    // are the fifty peaks and the sentinel.
    SelectPeaks(front.dft, kRate, none, p, none, s, q0, q1, q2);
    ASSERT_EQ(q1.size(), 51);
    EXPECT_EQ(q1[0].magnitude, 100.0f);
    for (int k = 0; k < 50; ++k)
        EXPECT_FLOAT_EQ(q1[k + 1].frequency, float(10 + 30 * k) * float(kRate / 4096)) << k;
}

TEST(FinalStagePeaks, LongListTakesOnlyPeaksTheMediumSpectrumConfirmsWithinAFactorOfOnePointTwo)
{
    LevelFrontEnd front;
    const float m = 0.01f;
    struct Case
    {
        float medium;
        bool taken;
    };
    // Both limits are exclusive: a medium reading of exactly 1.2 or 1/1.2 times the long peak is
    // refused, while 1.1 and 1/1.1 pass.
    const Case cases[] = { { 1.2f * m, false }, { 1.1f * m, true }, { m / 1.2f, false }, { m / 1.1f, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.medium);
        HandSpectrum longer, medium;
        longer.Peak(100, m);
        // A plateau five bins to either side gives the same medium reading wherever near bin 100
        // it is interpolated, so the ratio alone decides the case.
        for (int b = 95; b <= 105; ++b)
            medium.bins[size_t(b)] = c.medium;
        const StageSpectrum s0 = longer.Stage(), s1 = medium.Stage();
        RawPeakList p0, none;
        FindInterpolatedPeaks(s0, kRate / 4096, p0);
        SelectedPeakList q0, q1, q2;
        SelectPeaks(front.dft, kRate, p0, none, none, s1, q0, q1, q2);
        EXPECT_EQ(q0.size(), c.taken ? 2 : 1);
    }
}

// A region ends on the lowest bin before the next rise, so bin 24 at 0.2 still belongs to region 1
// and bin 25 opens region 2. The sum adds the square root of each region's largest magnitude,
// provided the region is at least six bins wide.
TEST(FinalStagePeaks, RegionMaximumSumLeavesOutRegionsNarrowerThanSixBins)
{
    HandSpectrum h;
    // Region 0: bins 0..19, peak 2. Region 1: bins 20..24 (5 bins), peak 2.
    // Region 2: bins 25..30 (6 bins), peak 3. Region 3: from bin 31 on, peak 4.
    const std::pair<int, float> bins[] = { { 2, 1 },    { 3, 2 },  { 4, 1 },    { 20, 1 },   { 21, 2 },
                                           { 22, 1 },   { 23, 0.5f }, { 24, 0.2f }, { 25, 1 }, { 26, 3 },
                                           { 27, 1 },   { 28, 0.5f }, { 29, 0.3f }, { 30, 0.1f }, { 31, 1 },
                                           { 32, 4 } };
    for (const auto& [b, v] : bins)
        h.bins[size_t(b)] = v;
    const StageSpectrum s = h.Stage();
    RegionMap map;
    map.Build(s);
    EXPECT_EQ(map.At(19), 0);
    EXPECT_EQ(map.At(20), 1);
    EXPECT_EQ(map.At(24), 1);
    EXPECT_EQ(map.At(25), 2);
    EXPECT_EQ(map.At(31), 3);
    // Regions 0, 2 and 3 give 1.414 + 1.732 + 2 = 5.146. Region 1 has the same peak as region 0
    // but only five bins, so it adds nothing; counting it would give 6.56.
    EXPECT_DOUBLE_EQ(RegionMaximumSum(s, map), std::sqrt(2.0) + std::sqrt(3.0) + 2.0);
}
