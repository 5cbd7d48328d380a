/*
 * Numeric building blocks over the caller's arrays, with no state kept between calls. The
 * normalising functions rest on SumAbs, Median hands its work to Median3, Median5 or SelectMedian,
 * and BezierY goes down through Bernstein and Binomial to Factorial. The peak finders add to the
 * caller's container. Empty input is met differently from function to function: some leave the
 * output alone, others return 0 or NaN.
 */
#include "tracker/frontend/VectorMath.h"

#include "tracker/frontend/RegionScan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr float kLargestFloat = 3.4028235e38f;

// Written out so that the NaN behaviour is the comparison's, not the library's.
inline float Larger(float x, float y) { return x > y ? x : y; }
inline float Smaller(float x, float y) { return x < y ? x : y; }

// Strict weak order for sorting by value, descending, with NaN values last.
inline bool ValueGreaterNaNLast(const IndexedValue& x, const IndexedValue& y)
{
    // Plain > would make a NaN equivalent to every number, which breaks the ordering
    // std::nth_element requires.
    if (std::isnan(y.second))
        return !std::isnan(x.second);
    return x.second > y.second;
}

// Vertex of the parabola through the three values around i: 1, 3, 2 at i = 5 give 5 + (-1) / (-6),
// about 5.17, shifted towards the higher neighbour. Three equal values would divide 0 by 0, so i
// should be a strict peak.
inline float ParabolicPeakPosition(const float* a, int i)
{
    return static_cast<float>(i) + (a[i - 1] - a[i + 1]) / (2.0f * a[i - 1] - 4.0f * a[i] + 2.0f * a[i + 1]);
}

// 0! to 32!: every one of them is exact or the nearest double.
constexpr double kFactorials[33] = {
    1.0,
    1.0,
    2.0,
    6.0,
    24.0,
    120.0,
    720.0,
    5040.0,
    40320.0,
    362880.0,
    3628800.0,
    39916800.0,
    479001600.0,
    6227020800.0,
    87178291200.0,
    1307674368000.0,
    20922789888000.0,
    355687428096000.0,
    6402373705728000.0,
    121645100408832000.0,
    2432902008176640000.0,
    51090942171709440000.0,
    1124000727777607680000.0,
    25852016738884976640000.0,
    620448401733239439360000.0,
    15511210043330985984000000.0,
    403291461126605635584000000.0,
    10888869450418352160768000000.0,
    304888344611713860501504000000.0,
    8841761993739701954543616000000.0,
    265252859812191058636308480000000.0,
    8222838654177922817725562880000000.0,
    263130836933693530167218012160000000.0,
};
} // namespace

// ---------------------------------------------------------------- clearing and filling

void ZeroFloats(float* a, int n)
{
    // The test keeps a negative count from turning into a huge size_t.
    if (n > 0)
        std::memset(a, 0, sizeof(float) * static_cast<size_t>(n));
}

void ZeroDoubles(double* a, int n)
{
    if (n > 0)
        std::memset(a, 0, sizeof(double) * static_cast<size_t>(n));
}

void ZeroInts(int32_t* a, int n)
{
    if (n > 0)
        std::memset(a, 0, sizeof(int32_t) * static_cast<size_t>(n));
}

void ZeroShorts(int16_t* a, int n)
{
    if (n > 0)
        std::memset(a, 0, sizeof(int16_t) * static_cast<size_t>(n));
}

void ZeroBytes(uint8_t* a, int n)
{
    if (n > 0)
        std::memset(a, 0, static_cast<size_t>(n));
}

void FillOnes(float* a, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] = 1.0f;
}

// ---------------------------------------------------------------- element-wise

void SubtractScalar(float* a, int n, float x)
{
    for (int i = 0; i < n; ++i)
        a[i] -= x;
}

// The shift is the mean of the magnitudes, not of the values: -1, 3 has shift 2 and becomes -3, 1.
void SubtractMeanMagnitude(float* a, int n)
{
    if (n <= 0)
        return;
    const float shift = SumAbs(a, n) / static_cast<float>(n);
    for (int i = 0; i < n; ++i)
        a[i] -= shift;
}

void NormalizeSum(float* a, int n, float target)
{
    if (n <= 0)
        return;
    const float s = SumAbs(a, n);
    if (!(std::fabs(s) > 0.0f))
        return;
    for (int i = 0; i < n; ++i)
        a[i] = a[i] * target / s;
}

void NormalizeSumTo(const float* src, int n, float target, float* dst)
{
    if (n <= 0)
        return;
    const float s = SumAbs(src, n);
    if (!(std::fabs(s) > 0.0f))
    {
        // Nothing to scale by: pass the values through rather than writing infinities.
        std::memmove(dst, src, sizeof(float) * static_cast<size_t>(n));
        return;
    }
    for (int i = 0; i < n; ++i)
        dst[i] = src[i] * target / s;
}

void ShiftAppend(float* a, int n, const float* src, int m)
{
    if (n <= 0 || m <= 0 || m > n)
        return;
    // The kept values move within one array, hence memmove; with m = n none are kept. src must lie
    // outside a. For example, 1 2 3 4 with src 8 9 becomes 3 4 8 9.
    if (m < n)
        std::memmove(a, a + m, sizeof(float) * static_cast<size_t>(n - m));
    std::memcpy(a + (n - m), src, sizeof(float) * static_cast<size_t>(m));
}

float ShiftPush(float* a, int n, float v)
{
    if (n < 1)
        return v;
    const float oldest = a[0];
    std::memmove(a, a + 1, sizeof(float) * static_cast<size_t>(n - 1));
    a[n - 1] = v;
    return oldest;
}

// ---------------------------------------------------------------- reductions

float MaxValue(const float* a, int n)
{
    // An empty array, or one holding only NaN, returns this start value.
    float largest = -kLargestFloat;
    for (int i = 0; i < n; ++i)
        if (a[i] > largest)
            largest = a[i];
    return largest;
}

float SumAbs(const float* a, int n)
{
    float s = 0.0f;
    for (int i = 0; i < n; ++i)
        s += std::fabs(a[i]);
    return s;
}

float Mean(const float* a, int n)
{
    float s = 0.0f;
    for (int i = 0; i < n; ++i)
        s += a[i];
    // With n = 0 this is 0 / 0, a NaN.
    return s / static_cast<float>(n);
}

// Divides by n, not n - 1: the values 1 and 3 have variance 1.
float Variance(const float* a, int n)
{
    const float m = Mean(a, n);
    float s = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float d = a[i] - m;
        s += d * d;
    }
    return s / static_cast<float>(n);
}

float DispersionIndex(const float* a, int n)
{
    if (n <= 0)
        return std::numeric_limits<float>::quiet_NaN();
    // All zeros give NaN, and a zero mean with some spread gives infinity.
    return Variance(a, n) / Mean(a, n);
}

float RootMeanSquare(const float* a, int n)
{
    if (n <= 0)
        return 0.0f;
    double s = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const float square = a[i] * a[i];
        s += square;
    }
    return static_cast<float>(std::sqrt(s / n));
}

double RootMeanSquareDouble(const double* a, int n)
{
    if (n <= 0)
        return 0.0;
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += a[i] * a[i];
    return std::sqrt(s / n);
}

double Kurtosis(const double* a, int n)
{
    if (n <= 0)
        return std::numeric_limits<double>::quiet_NaN();
    double mean = 0.0;
    for (int i = 0; i < n; ++i)
        mean += a[i];
    mean /= n;
    double second = 0.0;
    double fourth = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double d = a[i] - mean;
        const double d2 = d * d;
        second += d2;
        fourth += d2 * d2;
    }
    // The 3 of a normal distribution is not subtracted: -1 and 1 give 2 * 2 / (2 * 2) = 1. All
    // zeros give NaN.
    return n * fourth / (second * second);
}

float LinearToDB(float x)
{
    return 20.0f * std::log10(x);
}

float LevelDB(const float* a, int n)
{
    float s = 0.0f;
    for (int i = 0; i < n; ++i)
        s += a[i] * a[i];
    // The count divides the root, not the sum under it: four values of 1 give 2 / 4 = 0.5, about
    // -6 dB. All zeros give minus infinity.
    return 20.0f * std::log10(std::sqrt(s) / static_cast<float>(n));
}

float WeightedLevelDB(const float* a, int n, float w)
{
    float s = 0.0f;
    for (int i = 0; i < n; ++i)
        s += w * a[i] * a[i];
    return 20.0f * std::log10(std::sqrt(s) / static_cast<float>(n));
}

// ---------------------------------------------------------------- order statistics

float Median3(float a, float b, float c)
{
    return Larger(Smaller(a, b), Smaller(Larger(a, b), c));
}

float Median5(float a, float b, float c, float d, float e)
{
    const float hi1 = Larger(a, b);
    const float lo1 = Smaller(a, b);
    const float hi2 = Larger(c, d);
    const float lo2 = Smaller(c, d);
    float x, y;
    // The larger of the two highs has three values at or below it, so it is dropped and the median
    // is the second largest of the four left: m, its partner y, x and e. For 1, 5, 2, 4, 3 the 5
    // goes, m = 4, y = 2, u = 3, and the result is 3.
    if (hi1 < hi2)
    {
        x = lo2;
        y = lo1;
    }
    else
    {
        x = lo1;
        y = lo2;
    }
    const float m = Smaller(hi1, hi2);
    const float u = Larger(e, x);
    if (u > m)
        return Larger(m, Smaller(x, e));
    return Larger(u, y);
}

float Median(const float* a, int n)
{
    if (n <= 0 || n > 99)
        return 0.0f;
    if (n == 1)
        return a[0];
    if (n == 3)
        return Median3(a[0], a[1], a[2]);
    if (n == 5)
        return Median5(a[0], a[1], a[2], a[3], a[4]);
    float copy[100];
    std::memcpy(copy, a, sizeof(float) * static_cast<size_t>(n));
    // SelectMedian wants an odd count: 1 2 3 4 gets a fifth, largest value, and rank 2 is then 3.
    // An even n is at most 98 here, so the extra value fits.
    int count = n;
    if ((count & 1) == 0)
        copy[count++] = kLargestFloat;   // makes the upper of the two middle values the median
    return SelectMedian(copy, count);
}

float SelectMedian(float* a, int n)
{
    if (n <= 0)
        return 0.0f;
    const int k = (n - 1) / 2;
    int left = 0;
    int right = n - 1;
    // Partition around a[k] until k is in place. The scans stop at values that do not compare
    // below (above) the pivot, so a NaN ends a scan instead of letting it run off the range.
    while (left < right)
    {
        const float pivot = a[k];
        int i = left;
        int j = right;
        do
        {
            while (i < right && a[i] < pivot)
                ++i;
            while (j > left && pivot < a[j])
                --j;
            if (i <= j)
            {
                std::swap(a[i], a[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        // Without NaN values, everything left of i is now at most the pivot and everything right
        // of j at least the pivot, so only the side holding k is searched again. When k lies
        // between j and i, both tests hold, the range closes and the loop ends.
        if (j < k)
            left = i;
        if (k < i)
            right = j;
    }
    return a[k];
}

// ---------------------------------------------------------------- filters

void MovingAverage(const float* a, int n, int w, float* out)
{
    if (n <= 0)
        return;
    if (w < 1)
        w = 1;   // a window of one value: the output is the input
    // The window for out[j] ends at j + h, so an even width reaches one value further ahead than
    // back. The limit n keeps the first sum inside a short array.
    const int h = std::min(w / 2, n);
    float sum = 0.0f;
    for (int i = 0; i < h; ++i)
        sum += a[i];
    // The window slides one value a step, in three runs without a test per step: it fills (an add
    // a step), slides (an add and a subtract), and passes the end (neither). The adds and
    // subtracts come in the same order as one step at a time.
    // The running sums are written first and divided after, so that the divisions, which no sum
    // waits for, run as vectors (the same quotients).
    const int adds = n - h;
    const int fill = std::min(adds, w - h);
    int j = 0;
    for (; j < fill; ++j)
    {
        sum += a[h + j];
        out[j] = sum;
    }
    for (; j < adds; ++j)
    {
        sum += a[h + j];
        // This reads a value behind the write position, which is why out must not be a.
        sum -= a[h + j - w];
        out[j] = sum;
    }
    const auto count = static_cast<float>(h + fill);
    // Past the end the last sum is repeated: 1 2 3 4 5 with w = 3 gives 1.5, 2, 3, 4, 4. If the
    // window never fills, count is n and this is the mean of the whole array.
    for (; j < n; ++j)
        out[j] = sum / count;
    for (j = 0; j < fill; ++j)
        out[j] /= static_cast<float>(h + j + 1);
    const auto width = static_cast<float>(w);
    for (; j < adds; ++j)
        out[j] /= width;
}

// Weights are 1 / (distance + 1) and are not normalised: w = 4 takes 1/3, 1/2, 1, 1/2 from i - 2
// to i + 1, and w below 2 adds nothing. out must hold its starting values beforehand and must not
// be a.
void InverseDistanceSmooth(const float* a, int n, int w, float* out)
{
    const int h = w / 2;
    for (int i = 0; i < n; ++i)
        for (int j = -h; j <= h - 1; ++j)
        {
            const int at = i + j;
            if (at >= 0 && at < n)
                out[i] += a[at] / static_cast<float>(std::abs(j) + 1);
        }
}

void Autocorrelation(const float* a, int n, float* out)
{
    for (int i = 0; i < n; ++i)
    {
        float s = 0.0f;
        for (int m = 0; m <= n - 1 - i; ++m)
            s += a[m] * a[m + i];
        // Dividing by the number of products keeps long lags from shrinking merely because they
        // have fewer: 1 2 3 gives 14 / 3, 8 / 2 and 3.
        out[i] = s / static_cast<float>(n - i);
    }
}

// ---------------------------------------------------------------- peaks

bool IsPeak(const float* a, int i) { return a[i] > a[i - 1] && a[i] > a[i + 1]; }
bool IsPeakDouble(const double* a, int i) { return a[i] > a[i - 1] && a[i] > a[i + 1]; }
bool IsTrough(const float* a, int i) { return a[i - 1] > a[i] && a[i] < a[i + 1]; }
bool IsPeakOrPlateau(const float* p) { return *p >= p[1] && *p >= p[-1]; }
bool IsPeakOrPlateauDouble(const double* p) { return *p >= p[1] && *p >= p[-1]; }

void PeakRegions(const float* a, int n, std::vector<int32_t>& starts, std::vector<int32_t>& peaks)
{
    int32_t start = 0;
    ScanPeakRegions(
        a, n, [&](int i) { start = i + 1; },
        [&](int i) {
            starts.push_back(start);
            peaks.push_back(i);
            return true;
        });
}

void PeakRegionEnds(const std::vector<int32_t>& starts, int32_t end, std::vector<int32_t>& ends)
{
    if (starts.empty())
        return;
    // Each later start closes the region before it, and end closes the last one: starts 0, 5, 9
    // with end 12 give 5, 9, 12. A last start equal to end is not repeated. ends should come in
    // empty if it is to be matched with starts.
    for (size_t k = 1; k < starts.size(); ++k)
        ends.push_back(starts[k]);
    if (ends.empty() || ends.back() != end)
        ends.push_back(end);
}

void StrongPeakList(const float* a, int n, std::vector<IndexedValue>& peaks, bool strongerHalf)
{
    for (int i = 1; i <= n - 3; ++i)
        if (a[i] > a[i - 1] && a[i] > a[i + 1])
            peaks.emplace_back(i, a[i]);
    if (!strongerHalf)
        return;
    // Rounded down, so five peaks leave two and a single peak leaves none; entries already in the
    // list count too. std::nth_element only brings the strongest to the front, hence the sort by
    // index afterwards.
    const size_t keep = peaks.size() / 2;
    if (keep > 0)
        std::nth_element(peaks.begin(), peaks.begin() + static_cast<std::ptrdiff_t>(keep), peaks.end(),
                         ValueGreaterNaNLast);
    peaks.resize(keep);
    std::sort(peaks.begin(), peaks.end(), IndexLess);
}

bool IndexLess(const IndexedValue& x, const IndexedValue& y) { return x.first < y.first; }
bool ValueGreater(const IndexedValue& x, const IndexedValue& y) { return x.second > y.second; }

int32_t FindPeaks(const float* a, int n, std::vector<float>& positions, float threshold, float ratio)
{
    for (int i = 3; i <= n - 4; ++i)
    {
        const float v = a[i];
        if (!(v > threshold && v > a[i - 1] && v > a[i + 1]))
            continue;
        // With ratio 0.8 a peak of 10 needs both neighbours below 8. A blunter peak needs flanks
        // that keep falling, and either a clear drop one step further out or low values three
        // steps away: 5 7 9 10 9 7 5 passes because 9 * 0.8 = 7.2 is above 7.
        bool accepted = v * ratio > a[i - 1] && v * ratio > a[i + 1];
        if (!accepted && a[i - 1] > a[i - 2] && a[i + 1] > a[i + 2])
            accepted = (a[i - 1] * ratio > a[i - 2] && a[i + 1] * ratio > a[i + 2])
                       || (v * ratio > a[i - 3] && v * ratio > a[i + 3]);
        if (accepted)
            positions.push_back(ParabolicPeakPosition(a, i));
    }
    return static_cast<int32_t>(positions.size());
}

int32_t FindSteepPeaks(const float* a, int n, int8_t mode, std::map<float, float>& peaks)
{
    // Other modes return 0 whatever the map already holds; mode 5 returns the map's whole size,
    // earlier entries included.
    if (mode != 5)
        return 0;
    for (int i = 3; i <= n - 4; ++i)
    {
        // The step next to the top need only be 1 %, the outer ones 10 %: 1 1.2 1.4 1.5 1.4 1.2 1
        // passes.
        if (a[i - 2] > 1.1f * a[i - 3] && a[i - 1] > 1.1f * a[i - 2] && a[i] > 1.01f * a[i - 1]
            && a[i] > 1.01f * a[i + 1] && a[i + 1] > 1.1f * a[i + 2] && a[i + 2] > 1.1f * a[i + 3])
            peaks[ParabolicPeakPosition(a, i)] = a[i];
    }
    return static_cast<int32_t>(peaks.size());
}

// ---------------------------------------------------------------- line fit, combinatorics, curves

void FitLineThroughMean(const std::map<float, float>& points, float* slope, float* start)
{
    if (points.empty())
        return;
    if (points.size() == 1)
    {
        *slope = 1.0f;
        *start = points.begin()->second;
        return;
    }
    float sum = 0.0f;
    for (const auto& point : points)
        sum += point.second;
    const float mean = sum / static_cast<float>(points.size());
    const float x1 = points.begin()->first;
    const float y1 = points.begin()->second;
    const float xN = points.rbegin()->first;
    const float yN = points.rbegin()->second;
    const float mid = x1 + (xN - x1) * 0.5f;
    // mid is halfway, so the mean cancels out and s is the slope from the first point to the last;
    // inner points only move the line's height. Points (0, 0), (2, 2.5), (10, 2) have mean 1.5 and
    // s = 0.2, so start is 1.5 - 5 * 0.2 = 0.5.
    float s = ((mean - y1) / (mid - x1) + (mean - yN) / (mid - xN)) * 0.5f;
    if (s > 0.33f)
        s = 0.33f;
    if (s < -0.33f)
        s = -0.33f;
    *slope = s;
    *start = mean - (mid - x1) * s;
}

double Factorial(int n)
{
    if (n < 0)
        return 0.0;
    if (n <= 32)
        return kFactorials[n];
    return std::tgamma(static_cast<double>(n) + 1.0);
}

double Binomial(int n, int k)
{
    // Needs 0 <= k <= n, since Factorial returns 0 for a negative number and that would be the
    // divisor. 5 over 2 is 120 / (2 * 6) = 10.
    return Factorial(n) / (Factorial(k) * Factorial(n - k));
}

// At x = 0 only k = 0 gives a non-zero value and at x = 1 only k = n, so a curve starts and ends
// on its outer control points.
double Bernstein(int n, int k, double x)
{
    const double rising = (k == 0 && x == 0.0) ? 1.0 : std::pow(x, k);
    const double falling = (n == k && x == 1.0) ? 1.0 : std::pow(1.0 - x, n - k);
    return Binomial(n, k) * rising * falling;
}

void BezierY(const CurvePoint* points, int count, int steps, float* out)
{
    if (steps <= 0)
        return;
    // A single step makes dt infinite, but the one value is computed while t is still 0.
    const double dt = 1.0 / (steps - 1);
    double t = 0.0;
    for (int i = 0; i < steps; ++i)
    {
        // Repeated adding leaves t slightly off 1; snapping it makes the last value the last
        // control point's y.
        if (1.0 - t < 5e-6)
            t = 1.0;
        out[i] = 0.0f;
        for (int j = 0; j < count; ++j)
            out[i] += static_cast<float>(Bernstein(count - 1, j, t) * points[j].y);
        t += dt;
    }
}
