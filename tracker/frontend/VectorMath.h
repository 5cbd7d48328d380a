#pragma once
// Stateless helpers on plain float (and a few double) arrays, shared by the spectral and
// tracking code. Arrays come as a pointer and a signed count; nothing here allocates except
// the functions that append to a caller's list. Comparisons involving NaN come out false,
// so a NaN never counts as a peak, a maximum or a non-zero sum.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

// Clearing and filling (n <= 0 does nothing).
void ZeroFloats(float* a, int n);
void ZeroDoubles(double* a, int n);
void ZeroInts(int32_t* a, int n);
void ZeroShorts(int16_t* a, int n);
void ZeroBytes(uint8_t* a, int n);
void FillOnes(float* a, int n);

// Element-wise operations (n <= 0 does nothing).
void SubtractScalar(float* a, int n, float x);
void SubtractMeanMagnitude(float* a, int n);
// a[i] = a[i] * target / sum|a|; leaves a unchanged when that sum is 0 or NaN.
void NormalizeSum(float* a, int n, float target);
// dst[i] = src[i] * target / sum|src|; when that sum is 0 or NaN, dst receives src unchanged.
void NormalizeSumTo(const float* src, int n, float target, float* dst);
// Drops the oldest m values of a and appends src[0..m-1]; does nothing when m > n.
void ShiftAppend(float* a, int n, const float* src, int m);
// Returns a[0], shifts a left by one and stores v last; with n < 1 returns v.
float ShiftPush(float* a, int n, float v);

// Reductions, single precision unless stated.
float MaxValue(const float* a, int n);
float SumAbs(const float* a, int n);
float Mean(const float* a, int n);
float Variance(const float* a, int n);
float DispersionIndex(const float* a, int n);
float RootMeanSquare(const float* a, int n);          // squares summed in double
double RootMeanSquareDouble(const double* a, int n);
double Kurtosis(const double* a, int n);
float LinearToDB(float x);
float LevelDB(const float* a, int n);
float WeightedLevelDB(const float* a, int n, float w);

// Order statistics.
float Median3(float a, float b, float c);
float Median5(float a, float b, float c, float d, float e);
// Upper middle value for even n; 0 for n <= 0 or n > 99.
float Median(const float* a, int n);
// Element of rank (n - 1) / 2 by in-place selection (n odd); reorders a.
float SelectMedian(float* a, int n);

// Filters.
void MovingAverage(const float* a, int n, int w, float* out); // out must not be a
void InverseDistanceSmooth(const float* a, int n, int w, float* out);   // adds to out
void Autocorrelation(const float* a, int n, float* out);

// Peak tests: they read one element on each side of the tested one.
bool IsPeak(const float* a, int i);
bool IsPeakDouble(const double* a, int i);
bool IsTrough(const float* a, int i);
bool IsPeakOrPlateau(const float* p);
bool IsPeakOrPlateauDouble(const double* p);

using IndexedValue = std::pair<int32_t, float>;

// Appends to starts and peaks the region start and the bin of every peak of a.
void PeakRegions(const float* a, int n, std::vector<int32_t>& starts, std::vector<int32_t>& peaks);
// Appends the first bin after each region whose start is in starts.
void PeakRegionEnds(const std::vector<int32_t>& starts, int32_t end, std::vector<int32_t>& ends);
void StrongPeakList(const float* a, int n, std::vector<IndexedValue>& peaks, bool strongerHalf);
bool IndexLess(const IndexedValue& x, const IndexedValue& y);
bool ValueGreater(const IndexedValue& x, const IndexedValue& y);
int32_t FindPeaks(const float* a, int n, std::vector<float>& positions, float threshold, float ratio);
int32_t FindSteepPeaks(const float* a, int n, int8_t mode, std::map<float, float>& peaks);

// Line fit, combinatorics and curves.
void FitLineThroughMean(const std::map<float, float>& points, float* slope, float* start);
double Factorial(int n);
double Binomial(int n, int k);
double Bernstein(int n, int k, double x);

struct CurvePoint
{
    double x = 0.0;
    double y = 0.0;
};

// y of the Bezier curve through the control points at `steps` evenly spaced parameters.
void BezierY(const CurvePoint* points, int count, int steps, float* out);
