/*
 * Checks the array helpers of the tracker's front end against values worked out by hand and, for
 * the median, the moving average and the peak regions, against a plain reference computed in the
 * test. The cases stand alone and share only the NaN and infinity constants. Many pin what happens
 * at the edges: zero counts, sums of zero, NaN among the values, ties, plateaus and windows wider
 * than the data. Where a test asks for exact equality, the order of the floating-point operations
 * is part of what is fixed.
 */
#include "tracker/frontend/VectorMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
// NaN compares unequal even to itself, so results expected to be NaN are checked with isnan and
// not with EXPECT_EQ.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(VectorMathClearing, ClearsExactlyTheCountAndNothingForZero)
{
    // One element more than the count cleared: the fourth is a guard that shows a write past the
    // end.
    float f[4] = {1, 2, 3, 4};
    double d[4] = {1, 2, 3, 4};
    int32_t i[4] = {1, 2, 3, 4};
    int16_t s[4] = {1, 2, 3, 4};
    uint8_t b[4] = {1, 2, 3, 4};
    ZeroFloats(f, 3);
    ZeroDoubles(d, 3);
    ZeroInts(i, 3);
    ZeroShorts(s, 3);
    ZeroBytes(b, 3);
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(f[k], 0.0f);
        // -0 equals 0 in a comparison, so the sign bit needs a check of its own.
        EXPECT_FALSE(std::signbit(f[k]));
        EXPECT_EQ(d[k], 0.0);
        EXPECT_EQ(i[k], 0);
        EXPECT_EQ(s[k], 0);
        EXPECT_EQ(b[k], 0);
    }
    EXPECT_EQ(f[3], 4.0f);
    EXPECT_EQ(d[3], 4.0);
    EXPECT_EQ(i[3], 4);
    EXPECT_EQ(s[3], 4);
    EXPECT_EQ(b[3], 4);

    float untouched[2] = {5, 6};
    ZeroFloats(untouched, 0);
    FillOnes(untouched, 0);
    EXPECT_EQ(untouched[0], 5.0f);
    FillOnes(untouched, 1);
    EXPECT_EQ(untouched[0], 1.0f);
    EXPECT_EQ(untouched[1], 6.0f);
}

TEST(VectorMathElementwise, NormalizeSumScalesByMagnitudeAndLeavesZeroOrNaNSums)
{
    // The magnitudes add up to 1 + 3 = 4 and the target is 2, so the factor is 0.5 and the signs
    // stay. Dividing by the plain sum, -2, would flip them.
    float a[2] = {1.0f, -3.0f};
    NormalizeSum(a, 2, 2.0f);
    EXPECT_FLOAT_EQ(a[0], 0.5f);
    EXPECT_FLOAT_EQ(a[1], -1.5f);

    // A sum of 0 would make the factor infinite and turn the zeros into NaN, so such an array is
    // left alone.
    float zeros[3] = {0.0f, -0.0f, 0.0f};
    NormalizeSum(zeros, 3, 5.0f);
    for (float v : zeros)
        EXPECT_EQ(v, 0.0f);

    // One NaN makes the whole sum NaN; scaling by it would spread the NaN to the good values 1 and
    // 2.
    float withNaN[3] = {1.0f, kNaN, 2.0f};
    NormalizeSum(withNaN, 3, 1.0f);
    EXPECT_EQ(withNaN[0], 1.0f);
    EXPECT_EQ(withNaN[2], 2.0f);

    const float src[2] = {1.0f, -3.0f};
    float dst[2] = {};
    NormalizeSumTo(src, 2, 2.0f, dst);
    EXPECT_FLOAT_EQ(dst[0], 0.5f);
    EXPECT_FLOAT_EQ(dst[1], -1.5f);
    const float silent[2] = {0.0f, 0.0f};
    // Prefilled with 7 to show that the copying form still writes its output when there is nothing
    // to scale.
    float out[2] = {7.0f, 7.0f};
    NormalizeSumTo(silent, 2, 2.0f, out);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);

    float b[3] = {1.0f, -2.0f, 3.0f};
    SubtractMeanMagnitude(b, 3);   // mean magnitude 2
    EXPECT_FLOAT_EQ(b[0], -1.0f);
    EXPECT_FLOAT_EQ(b[1], -4.0f);
    EXPECT_FLOAT_EQ(b[2], 1.0f);
    SubtractScalar(b, 3, 1.0f);
    EXPECT_FLOAT_EQ(b[2], 0.0f);
}

TEST(VectorMathElementwise, ShiftAppendAndShiftPushKeepTheNewestValues)
{
    float a[5] = {1, 2, 3, 4, 5};
    const float src[2] = {6, 7};
    // The two oldest values drop out at the front and the rest move left, so the array stays in
    // time order with the newest last.
    ShiftAppend(a, 5, src, 2);
    EXPECT_EQ(std::vector<float>(a, a + 5), (std::vector<float>{3, 4, 5, 6, 7}));
    const float whole[5] = {9, 8, 7, 6, 5};
    ShiftAppend(a, 5, whole, 5);
    EXPECT_EQ(std::vector<float>(a, a + 5), (std::vector<float>{9, 8, 7, 6, 5}));
    const float tooMany[6] = {0, 0, 0, 0, 0, 0};
    ShiftAppend(a, 5, tooMany, 6);   // more than fits: ignored, nothing overruns
    EXPECT_EQ(a[0], 9.0f);

    // The return value is the one pushed out at the front, 9, which a caller would otherwise lose.
    EXPECT_EQ(ShiftPush(a, 5, 1.0f), 9.0f);
    EXPECT_EQ(std::vector<float>(a, a + 5), (std::vector<float>{8, 7, 6, 5, 1}));
    float one[1] = {3};
    EXPECT_EQ(ShiftPush(one, 1, 4.0f), 3.0f);
    EXPECT_EQ(one[0], 4.0f);
}

TEST(VectorMathReductions, StatedValuesAndEmptyInputs)
{
    const float threeFour[2] = {3.0f, 4.0f};
    // (9 + 16) / 2 = 12.5, whose root is 3.5355. An empty input gives 0 here, unlike the mean and
    // variance below, which give NaN.
    EXPECT_FLOAT_EQ(RootMeanSquare(threeFour, 2), 3.5355339f);
    EXPECT_EQ(RootMeanSquare(threeFour, 0), 0.0f);
    const double threeFourD[2] = {3.0, 4.0};
    EXPECT_DOUBLE_EQ(RootMeanSquareDouble(threeFourD, 2), std::sqrt(12.5));

    // Squares are summed in double: in single precision each 1 added to 2^24 would be lost.
    std::vector<float> big(1001, 1.0f);
    big[0] = 4096.0f;
    // Losing the thousand ones would shift the result by about 0.004, well outside the tolerance
    // of 1e-4.
    EXPECT_NEAR(RootMeanSquare(big.data(), 1001), std::sqrt((16777216.0 + 1000.0) / 1001.0), 1e-4);

    // The mean is 8 / 4 = 2 and the squared deviations are 1, 16, 1 and 16, so the variance is 34
    // / 4 = 8.5: it divides by n, not by n - 1. The dispersion index is variance over mean, 8.5 /
    // 2.
    const float values[4] = {1.0f, -2.0f, 3.0f, 6.0f};
    EXPECT_FLOAT_EQ(Mean(values, 4), 2.0f);
    EXPECT_FLOAT_EQ(Variance(values, 4), 8.5f);
    EXPECT_FLOAT_EQ(DispersionIndex(values, 4), 4.25f);
    EXPECT_FLOAT_EQ(SumAbs(values, 4), 12.0f);
    EXPECT_EQ(MaxValue(values, 4), 6.0f);
    EXPECT_TRUE(std::isnan(Mean(values, 0)));
    EXPECT_TRUE(std::isnan(Variance(values, 0)));
    EXPECT_TRUE(std::isnan(DispersionIndex(values, 0)));
    EXPECT_EQ(SumAbs(values, 0), 0.0f);
    // With no values the maximum stays at its start value, the lowest finite float.
    EXPECT_EQ(MaxValue(values, 0), -3.4028235e38f);

    // NaN is passed over wherever it stands, even in first place, where seeding the maximum from
    // the first element would keep it.
    const float withNaN[3] = {kNaN, 2.0f, kNaN};
    EXPECT_EQ(MaxValue(withNaN, 3), 2.0f);

    // Mean 0, fourth moment 1 and variance 1 give 1. This is plain kurtosis; the excess form, with
    // 3 taken off, would give -2.
    const double alternating[4] = {1.0, -1.0, 1.0, -1.0};
    EXPECT_DOUBLE_EQ(Kurtosis(alternating, 4), 1.0);
    EXPECT_TRUE(std::isnan(Kurtosis(alternating, 0)));

    EXPECT_FLOAT_EQ(LinearToDB(0.1f), -20.0f);
    EXPECT_EQ(LinearToDB(0.0f), -kInf);
    // The root is taken of the sum of squares and then divided by the count, so this level is not
    // the RMS, which would be 2. The weight acts on the squares: a factor of 100 adds 20 dB, not
    // 40.
    const float level[4] = {2.0f, 2.0f, 2.0f, 2.0f};   // sqrt(16) / 4 = 1
    EXPECT_NEAR(LevelDB(level, 4), 0.0f, 1e-6f);
    EXPECT_NEAR(WeightedLevelDB(level, 4, 100.0f), 20.0f, 1e-5f);
}

TEST(VectorMathOrder, MediansOfTheStatedCases)
{
    // Sorted, these are 1, 2, 4, 5, and index 4 / 2 = 2 picks the 4. For an even length the upper
    // middle value is taken, not the average of the two.
    const float four[4] = {5, 1, 4, 2};
    EXPECT_EQ(Median(four, 4), 4.0f);
    const float one[1] = {7};
    EXPECT_EQ(Median(one, 1), 7.0f);
    // A length of 100 gives 0 although every value is 3, while 99 still gives the median. Callers
    // must not take that 0 for a measured value.
    std::vector<float> hundred(100, 3.0f);
    EXPECT_EQ(Median(hundred.data(), 100), 0.0f);
    EXPECT_EQ(Median(hundred.data(), 99), 3.0f);
    EXPECT_EQ(Median(four, 0), 0.0f);
    EXPECT_EQ(Median3(2, 2, 1), 2.0f);
    EXPECT_EQ(Median3(1, 3, 2), 2.0f);
    EXPECT_EQ(Median3(3, 1, 2), 2.0f);

    // The array must start in ascending order, since next_permutation stops after the last order
    // in sequence. The count of 5! = 120 proves that no order was left out.
    float p[5] = {1, 2, 3, 4, 5};
    int orders = 0;
    do
    {
        ASSERT_EQ(Median5(p[0], p[1], p[2], p[3], p[4]), 3.0f)
            << p[0] << p[1] << p[2] << p[3] << p[4];
        ++orders;
    } while (std::next_permutation(p, p + 5));
    EXPECT_EQ(orders, 120);
    EXPECT_EQ(Median5(2, 2, 1, 2, 3), 2.0f);
    EXPECT_EQ(Median5(1, 1, 1, 5, 5), 1.0f);
}

TEST(VectorMathOrder, MedianAgreesWithSortingForEveryLength)
{
    // The fixed seed makes the run repeatable, and drawing from ten values only forces the ties
    // that are hardest for a selection by partitioning.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> small(0, 9);   // many ties
    for (int n = 1; n <= 99; ++n)
        for (int trial = 0; trial < 5; ++trial)
        {
            std::vector<float> a(static_cast<size_t>(n));
            for (float& v : a)
                v = static_cast<float>(small(rng));
            const std::vector<float> before = a;
            std::vector<float> sorted = a;
            std::sort(sorted.begin(), sorted.end());
            ASSERT_EQ(Median(a.data(), n), sorted[static_cast<size_t>(n / 2)]) << "n = " << n;
            ASSERT_EQ(a, before);   // Median works on a copy
        }

    // NaN among the values: an answer, no hang, no reads outside the array.
    std::vector<float> odd = {kNaN, 3, 1, kNaN, 2, 5, 4};
    (void)SelectMedian(odd.data(), static_cast<int>(odd.size()));
    std::vector<float> allNaN(9, kNaN);
    EXPECT_TRUE(std::isnan(Median(allNaN.data(), 9)));
}

TEST(VectorMathFilters, MovingAverageGrowsAtTheLeftAndHoldsAtTheRight)
{
    const float a[6] = {1, 2, 3, 4, 5, 6};
    struct Case
    {
        int w;
        std::vector<float> expected;
    };
    // Width 3 on 1 to 6: the first output averages only 1 and 2, giving 1.5; the second has its
    // full window, 6 / 3 = 2. Once the input runs out the window stays put, so the last two
    // outputs are both 5. Width 12 covers everything from the start and gives 3.5 throughout.
    const Case cases[] = {
        {2, {1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 5.5f}},
        {3, {1.5f, 2.0f, 3.0f, 4.0f, 5.0f, 5.0f}},
        {1, {1, 2, 3, 4, 5, 6}},
        {12, {3.5f, 3.5f, 3.5f, 3.5f, 3.5f, 3.5f}},
    };
    for (const auto& c : cases)
    {
        float out[6] = {};
        MovingAverage(a, 6, c.w, out);
        for (int j = 0; j < 6; ++j)
            EXPECT_FLOAT_EQ(out[j], c.expected[static_cast<size_t>(j)]) << "w = " << c.w << ", j = " << j;
    }

    // Bit for bit the sums of a window moved one value at a time, for every length and width
    // (the noise floor of every hop is made of them).
    std::vector<float> noise(40);
    // Sevenths have no exact binary form, so a sum taken in another order is likely to differ in
    // its last bits and be caught.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = float((i * 7919) % 101) / 7.0f + 0.001f * float(i);
    for (int n = 1; n <= 40; ++n)
        for (int w = 0; w <= 45; ++w)
        {
            std::vector<float> got(static_cast<size_t>(n)), stepped(static_cast<size_t>(n));
            MovingAverage(noise.data(), n, w, got.data());
            // A width of 0 counts as 1, and the half window is capped at n so that the first sum
            // does not read past the end when the window is wider than the data.
            const int width = std::max(w, 1), h = std::min(width / 2, n);
            float sum = 0.0f;
            int next = h, count = h;
            for (int i = 0; i < h; ++i)
                sum += noise[size_t(i)];
            for (int j = 0; j < n; ++j)
            {
                if (next < n)
                {
                    // The new value is added before the old one is taken away. The other order can
                    // round differently and break the exact comparison below.
                    sum += noise[size_t(next++)];
                    ++count;
                }
                if (count > width)
                {
                    // next has already moved on, so the value that leaves is one place further
                    // back: with width 3, after reading index 3, next is 4 and index 0 leaves.
                    sum -= noise[size_t(next - width - 1)];
                    --count;
                }
                stepped[size_t(j)] = sum / float(count);
            }
            ASSERT_EQ(got, stepped) << "n = " << n << ", w = " << w;
        }

    float smooth[3] = {};
    const float impulse[3] = {0, 6, 0};
    // The weight is 1 / (1 + |j|) and is not normalised: the middle keeps its full 6, and a
    // neighbour one place away gets 6 / 2 = 3.
    InverseDistanceSmooth(impulse, 3, 4, smooth);   // j = -2 .. 1
    EXPECT_FLOAT_EQ(smooth[0], 3.0f);   // a[1] / 2
    EXPECT_FLOAT_EQ(smooth[1], 6.0f);
    EXPECT_FLOAT_EQ(smooth[2], 3.0f);   // j = 1 would read past the end and is skipped

    const float ramp[3] = {1, 2, 3};
    float corr[3] = {};
    // Each lag is divided by the number of pairs that overlap: lag 0 is 14 / 3, lag 1 is (1 * 2 +
    // 2 * 3) / 2 = 4 and lag 2 is 3 / 1.
    Autocorrelation(ramp, 3, corr);
    EXPECT_FLOAT_EQ(corr[0], 14.0f / 3.0f);
    EXPECT_FLOAT_EQ(corr[1], 4.0f);
    EXPECT_FLOAT_EQ(corr[2], 3.0f);
}

// The region scan takes four bins a step; it finds the regions the plain bin-by-bin tests find, on
// sizes that end inside and after a step, with ties, plateaus, NaN and infinities.
TEST(VectorMathPeaks, RegionsAreThoseOfTheBinByBinScan)
{
    uint32_t seed = 3;
    for (const int n : {4, 5, 6, 7, 8, 9, 50, 1024, 2048})
        for (const int levels : {2, 5, 1000})
        {
            std::vector<float> a(static_cast<size_t>(n));
            for (float& v : a)
            {
                seed = seed * 1664525u + 1013904223u;
                // Two levels give only 0 and 1 and so many plateaus; 1000 levels give few ties.
                // The value comes from the middle bits of the seed, and the lowest byte decides
                // where NaN and infinity go.
                v = std::floor(float(seed >> 8 & 0xffff) / 65536.0f * float(levels));
                if ((seed & 0xff) == 7)
                    v = kNaN;
                else if ((seed & 0xff) == 9)
                    v = std::numeric_limits<float>::infinity();
            }
            std::vector<int32_t> expectedStarts, expectedPeaks, starts, peaks;
            int32_t start = 0;
            // The loop stops at n - 3 because the plateau test reads two bins ahead.
            for (int i = 1; i <= n - 3; ++i)
            {
                // A rise after a bin no higher than its left neighbour opens a new region, which
                // begins at the bin after that trough.
                if (a[size_t(i - 1)] >= a[size_t(i)] && a[size_t(i + 1)] > a[size_t(i)])
                    start = i + 1;
                // A peak may be two equal bins wide and is then reported at the first; three equal
                // bins are no peak. Comparisons with NaN are false, so a NaN is never a peak.
                if (a[size_t(i)] > a[size_t(i - 1)]
                    && (a[size_t(i)] > a[size_t(i + 1)]
                        || (a[size_t(i)] == a[size_t(i + 1)] && a[size_t(i)] > a[size_t(i + 2)])))
                {
                    expectedStarts.push_back(start);
                    expectedPeaks.push_back(i);
                }
            }
            PeakRegions(a.data(), n, starts, peaks);
            EXPECT_EQ(peaks, expectedPeaks) << n << " bins, " << levels << " levels";
            EXPECT_EQ(starts, expectedStarts) << n << " bins, " << levels << " levels";
        }
}

TEST(VectorMathPeaks, RegionsEndsAndStrongerHalf)
{
    const float a[7] = {0, 1, 0, 2, 2, 1, 0};
    std::vector<int32_t> starts, peaks, ends;
    PeakRegions(a, 7, starts, peaks);
    EXPECT_EQ(peaks, (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(starts, (std::vector<int32_t>{0, 3}));
    // A region ends where the next one starts and the last ends at the array's length, so starts 0
    // and 3 give ends 3 and 7.
    PeakRegionEnds(starts, 7, ends);
    EXPECT_EQ(ends, (std::vector<int32_t>{3, 7}));

    // Without any starts the output keeps its former contents, here the two ends from the call
    // above. Callers must not read it as cleared.
    std::vector<int32_t> none;
    PeakRegionEnds(none, 7, ends);
    EXPECT_EQ(ends.size(), 2u);
    std::vector<int32_t> single = {0}, singleEnds;
    PeakRegionEnds(single, 5, singleEnds);
    EXPECT_EQ(singleEnds, (std::vector<int32_t>{5}));

    const float nanPeak[5] = {0, kNaN, 0, 0, 0};
    std::vector<int32_t> s2, p2;
    PeakRegions(nanPeak, 5, s2, p2);
    EXPECT_TRUE(p2.empty());

    // Three peaks, 5, 9 and 7. Half of three rounds down to one, so only the 9 is kept; without
    // the flag the whole list comes back in bin order.
    const float b[11] = {0, 1, 5, 1, 0, 9, 0, 1, 7, 1, 0};
    std::vector<IndexedValue> strong;
    StrongPeakList(b, 11, strong, true);
    ASSERT_EQ(strong.size(), 1u);
    EXPECT_EQ(strong[0], IndexedValue(5, 9.0f));
    std::vector<IndexedValue> all;
    StrongPeakList(b, 11, all, false);
    EXPECT_EQ(all, (std::vector<IndexedValue>{{2, 5.0f}, {5, 9.0f}, {8, 7.0f}}));

    const float c[13] = {0, 1, 5, 1, 0, 9, 0, 1, 7, 1, 8, 0, 0};   // peaks 5, 9, 7, 8 -> keep 9 and 8
    std::vector<IndexedValue> half;
    StrongPeakList(c, 13, half, true);
    EXPECT_EQ(half, (std::vector<IndexedValue>{{5, 9.0f}, {10, 8.0f}}));

    EXPECT_TRUE(IsPeak(b, 5));
    EXPECT_FALSE(IsPeak(a, 3));   // plateau
    // This one takes a pointer to the bin itself, not the array and an index.
    EXPECT_TRUE(IsPeakOrPlateau(a + 3));
    EXPECT_TRUE(IsTrough(b, 4));
    EXPECT_FALSE(IsTrough(b, 5));
    EXPECT_FALSE(IsPeak(nanPeak, 1));
}

TEST(VectorMathPeaks, FindPeaksInterpolatesAndSteepPeaksNeedModeFive)
{
    // A symmetric peak at 5 and an asymmetric one at 11.
    const float a[16] = {0, 0, 0, 1, 3, 10, 3, 1, 0, 0, 2, 8, 6, 1, 0, 0};
    std::vector<float> positions;
    EXPECT_EQ(FindPeaks(a, 16, positions, 0.5f, 2.0f), 2);
    ASSERT_EQ(positions.size(), 2u);
    EXPECT_FLOAT_EQ(positions[0], 5.0f);
    // The vertex of the parabola through 2, 8 and 6 is offset by -4 / -16 = 0.25, so the peak lies
    // at 11.25, towards the higher neighbour. The peak at 5 has equal neighbours and stays put.
    EXPECT_FLOAT_EQ(positions[1], 11.0f + (2.0f - 6.0f) / (4.0f - 32.0f + 12.0f));
    // Raising the threshold to 9 drops the peak of height 8 and keeps the one of height 10.
    std::vector<float> high;
    EXPECT_EQ(FindPeaks(a, 16, high, 9.0f, 2.0f), 1);

    std::map<float, float> steep;
    EXPECT_EQ(FindSteepPeaks(a, 16, 4, steep), 0);
    EXPECT_TRUE(steep.empty());
    const float s[9] = {1, 1, 2, 4, 8, 4, 2, 1, 1};
    EXPECT_EQ(FindSteepPeaks(s, 9, 5, steep), 1);
    // The map goes from position to height.
    EXPECT_FLOAT_EQ(steep.begin()->first, 4.0f);
    EXPECT_FLOAT_EQ(steep.begin()->second, 8.0f);
}

TEST(VectorMathCurves, FactorialsBernsteinLineAndBezier)
{
    EXPECT_EQ(Factorial(32), 263130836933693530167218012160000000.0);
    EXPECT_EQ(Factorial(20), 2432902008176640000.0);
    // The gamma function at n + 1 is n!, so 34 stands for 33!. The comparison allows a few units
    // in the last place.
    EXPECT_DOUBLE_EQ(Factorial(33), std::tgamma(34.0));
    EXPECT_EQ(Factorial(-1), 0.0);
    EXPECT_EQ(Factorial(0), 1.0);
    EXPECT_DOUBLE_EQ(Binomial(5, 2), 10.0);

    // At the ends of the curve a factor of 0 to the power 0 appears and must count as 1; otherwise
    // the curve would miss its end points.
    EXPECT_EQ(Bernstein(3, 0, 0.0), 1.0);
    EXPECT_EQ(Bernstein(3, 3, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(Bernstein(2, 1, 0.5), 0.5);

    float slope = 0, start = 0;
    // The points rise by 1 per unit but the slope reported is 0.33. The line passes through the
    // mean point (2, 2), and start is its height at the first x, one unit to the left: 2 - 0.33.
    FitLineThroughMean({{1.0f, 1.0f}, {2.0f, 2.0f}, {3.0f, 3.0f}}, &slope, &start);
    EXPECT_FLOAT_EQ(slope, 0.33f);
    EXPECT_FLOAT_EQ(start, 2.0f - 0.33f);
    FitLineThroughMean({{4.0f, 2.5f}}, &slope, &start);
    EXPECT_EQ(slope, 1.0f);
    EXPECT_EQ(start, 2.5f);
    // With no points the slope is left as the caller set it, so it needs a value beforehand.
    slope = start = 9.0f;
    FitLineThroughMean({}, &slope, &start);
    EXPECT_EQ(slope, 9.0f);
    FitLineThroughMean({{0.0f, 1.0f}, {10.0f, 1.1f}, {20.0f, 1.2f}}, &slope, &start);
    EXPECT_NEAR(slope, 0.01f, 1e-6f);

    const CurvePoint line[2] = {{0.0, 0.0}, {1.0, 4.0}};
    float out[5] = {};
    BezierY(line, 2, 5, out);
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(out[i], static_cast<float>(i));
    // Halfway along, the middle control point has weight 2 * 0.5 * 0.5 = 0.5, so the curve reaches
    // 1 and not the control point's 2.
    const CurvePoint arch[3] = {{0.0, 0.0}, {0.5, 2.0}, {1.0, 0.0}};
    float top[3] = {};
    BezierY(arch, 3, 3, top);
    EXPECT_FLOAT_EQ(top[0], 0.0f);
    EXPECT_FLOAT_EQ(top[1], 1.0f);
    EXPECT_FLOAT_EQ(top[2], 0.0f);
}
} // namespace
