/*
 * Measures how strongly a stream of samples rings at a set of frequencies, using damped complex
 * recurrences. Configure turns frequencies and window lengths into coefficients and gains and
 * empties the states; Process then advances the states chunk by chunk, and ReadBins combines them
 * into scaled bins without changing them. Coefficients and states share one interleaved layout,
 * which At and Put address by bin and tap and AdvanceGroups walks directly. Nothing here locks, so
 * Configure and Process must not overlap another call on the same bank.
 */
#include "modules/effects/ResonatorBank.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define STRANDEL_RESONATOR_SSE 1
#endif

namespace
{
bool PositiveFinite(double v)
{
    return std::isfinite(v) && v > 0.0;
}

// Samples pass through a fixed block of the stack, where those that are no number become 0.
constexpr int64_t kChunk = 256;

#if STRANDEL_RESONATOR_SSE
// One resonator of 4 lanes, one sample: z <- c z + x, with x added to the real part only.
inline void Step(__m128 cr, __m128 ci, __m128& zr, __m128& zi, __m128 x)
{
    // The new real part waits in r because the next line still needs the old zr.
    const __m128 r = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(cr, zr), _mm_mul_ps(ci, zi)), x);
    zi = _mm_add_ps(_mm_mul_ps(cr, zi), _mm_mul_ps(ci, zr));
    zr = r;
}
#endif

// `Groups` groups of 4 bins over n samples: their states are loaded once, kept in registers while
// the samples run through them, and stored back. Two groups side by side keep two independent
// recurrences in flight, which hides most of each one's latency.
template <int Groups>
void AdvanceGroups(const float* c, float* z, const float* x, int64_t n)
{
    constexpr int kTaps = Groups * ResonatorBank::kTapSlots;
#if STRANDEL_RESONATOR_SSE
    __m128 zr[kTaps], zi[kTaps];
    for (int t = 0; t < kTaps; ++t)
    {
        // The aligned loads need 16-byte addresses: a tap takes 32 bytes and a group 96, so
        // stepping from the aligned areas by either keeps to them.
        zr[t] = _mm_load_ps(z + 8 * t);
        zi[t] = _mm_load_ps(z + 8 * t + 4);
    }
    for (int64_t k = 0; k < n; ++k)
    {
        const __m128 xv = _mm_set1_ps(x[k]);
#pragma GCC unroll 6
        for (int t = 0; t < kTaps; ++t)
            Step(_mm_load_ps(c + 8 * t), _mm_load_ps(c + 8 * t + 4), zr[t], zi[t], xv);
    }
    for (int t = 0; t < kTaps; ++t)
    {
        _mm_store_ps(z + 8 * t, zr[t]);
        _mm_store_ps(z + 8 * t + 4, zi[t]);
    }
#else
    constexpr int kLanes = ResonatorBank::kLanes;
    float zr[kTaps][kLanes], zi[kTaps][kLanes];
    for (int t = 0; t < kTaps; ++t)
        for (int l = 0; l < kLanes; ++l)
        {
            zr[t][l] = z[8 * t + l];
            zi[t][l] = z[8 * t + 4 + l];
        }
    for (int64_t k = 0; k < n; ++k)
        for (int t = 0; t < kTaps; ++t)
            for (int l = 0; l < kLanes; ++l)
            {
                const float cr = c[8 * t + l], ci = c[8 * t + 4 + l];
                const float r = cr * zr[t][l] - ci * zi[t][l] + x[k];
                zi[t][l] = cr * zi[t][l] + ci * zr[t][l];
                zr[t][l] = r;
            }
    for (int t = 0; t < kTaps; ++t)
        for (int l = 0; l < kLanes; ++l)
        {
            z[8 * t + l] = zr[t][l];
            z[8 * t + 4 + l] = zi[t][l];
        }
#endif
}

// Clears the bins of a group whose states stopped being finite.
void ClearBrokenLanes(float* z)
{
    // A bin is cleared over its three taps together, since ReadBins combines them, while its
    // neighbours keep their states. Lane 1 is floats 1, 5, 9, 13, 17 and 21 of the group.
    for (int l = 0; l < ResonatorBank::kLanes; ++l)
    {
        bool finite = true;
        for (int t = 0; t < 2 * ResonatorBank::kTapSlots; ++t)
            finite = finite && std::isfinite(z[4 * t + l]);
        if (!finite)
            for (int t = 0; t < 2 * ResonatorBank::kTapSlots; ++t)
                z[4 * t + l] = 0.0f;
    }
}
}

ResonatorBank::ResonatorBank() : gains(size_t(kBins), 0.0f) {}

// Bin 5, tap 1: group 1 starts at float 24, tap 1 adds 8, and lane 1 puts the real part at 33 and
// the imaginary part at 37. The indices are not checked.
ResonatorBank::Complex ResonatorBank::At(const float* area, int64_t bin, int tap)
{
    const float* group = area + (bin / kLanes) * kGroupFloats + tap * 2 * kLanes;
    return { group[bin % kLanes], group[kLanes + bin % kLanes] };
}

void ResonatorBank::Put(float* area, int64_t bin, int tap, Complex value)
{
    float* group = area + (bin / kLanes) * kGroupFloats + tap * 2 * kLanes;
    group[bin % kLanes] = value.re;
    group[kLanes + bin % kLanes] = value.im;
}

void ResonatorBank::ClearStates(int64_t fromBin)
{
    for (int64_t bin = fromBin; bin < kMaxBins; ++bin)
        for (int tap = 0; tap < kTapSlots; ++tap)
            Put(states, bin, tap, { 0.0f, 0.0f });
}

bool ResonatorBank::Configure(const double* frequencies, int64_t n, int64_t tapCount, float rate)
{
    // A count of 0 succeeds and keeps the earlier settings and states; a negative one is refused.
    if (n <= 0)
        return n == 0;
    if (frequencies == nullptr || tapCount < 1 || tapCount > kTapSlots || tapCount % 2 == 0 || !PositiveFinite(rate))
        return false;
    n = std::min(n, binCount);
    if (windowLengths == nullptr && n < 2)
        return false;
    const double R = rate;
    const auto windowLength = [&](int64_t i) {
        if (windowLengths != nullptr)
            return windowLengths[i];
        // The last bin has no next neighbour and takes the spacing before it: of 256 bins, bin 255
        // uses that between 254 and 255. Equal neighbours give an infinite length, which the check
        // below refuses.
        const int64_t k = i + 1 < n ? i : n - 2;
        return R / std::abs(frequencies[k + 1] - frequencies[k]);
    };
    // The whole input is checked before the first write, so a refusal leaves the earlier
    // configuration intact.
    for (int64_t i = 0; i < n; ++i)
        if (!PositiveFinite(frequencies[i]) || !PositiveFinite(windowLength(i)))
            return false;

    taps = tapCount;
    centerTap = (tapCount - 1) / 2;
    for (int64_t i = 0; i < n; ++i)
    {
        // delta is the bandwidth in Hz and r the decay per sample. A window of 2048 samples at
        // 48000 Hz gives a delta of 23.4 Hz, an r of about 0.99847 and a gain of about 20.4.
        const double delta = R / windowLength(i);
        const double r = std::exp(-juce::MathConstants<double>::pi * delta / R);
        gains[size_t(i)] = float(2.0 * 0.125 * 0.125 / (1.0 - r));
        for (int j = 0; j < kTapSlots; ++j)
        {
            if (j >= tapCount)
            {
                Put(coefficients, i, j, { 0.0f, 0.0f });
                continue;
            }
            // Three taps get the offsets -1, 0 and 1, which in that example lie about 1.46 Hz
            // apart.
            const float offset = float(j) - float(tapCount - 1) / 2.0f;
            const double tapFrequency = frequencies[i] + double(offset) * delta * 0.5 * 0.125;
            const double w = 2.0 * juce::MathConstants<double>::pi * tapFrequency / R;
            Put(coefficients, i, j, { float(r * std::cos(w)), float(r * std::sin(w)) });
        }
    }
    ClearStates(0);
    return true;
}

void ResonatorBank::Process(const float* x, int64_t n)
{
    if (taps != kProcessedTaps || x == nullptr || n <= 0)
        return;
    // In silence the states decay into denormal numbers, which can be very slow to compute with;
    // the guard flushes them to 0 and restores the mode on return.
    const juce::ScopedNoDenormals noDenormals;
    const int64_t groups = (binCount + kLanes - 1) / kLanes;
    alignas(16) float clean[kChunk];
    for (int64_t from = 0; from < n; from += kChunk)
    {
        const int64_t count = std::min(kChunk, n - from);
        for (int64_t k = 0; k < count; ++k)
            clean[k] = std::isfinite(x[from + k]) ? x[from + k] : 0.0f;
        int64_t g = 0;
        for (; g + 2 <= groups; g += 2)
            AdvanceGroups<2>(coefficients + g * kGroupFloats, states + g * kGroupFloats, clean, count);
        for (; g < groups; ++g)
            AdvanceGroups<1>(coefficients + g * kGroupFloats, states + g * kGroupFloats, clean, count);
        // Checking after each chunk lets a broken bin start again with the next one, at most 256
        // samples later.
        for (g = 0; g < groups; ++g)
            ClearBrokenLanes(states + g * kGroupFloats);
    }
}

float ResonatorBank::PeakOffset(Complex z0, Complex z1, Complex z2)
{
    // The 1e-9 keeps silence from dividing 0 by 0: three zero states give 0 / 1e-9 = 0.
    const double dRe = 2.0 * double(z1.re) - double(z0.re) - double(z2.re) + 1e-9;
    const double dIm = 2.0 * double(z1.im) - double(z0.im) - double(z2.im);
    const double mRe = double(z0.re) - double(z2.re), mIm = double(z0.im) - double(z2.im);
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    if (!std::isfinite(dRe) || !std::isfinite(dIm))
        return nan;
    if (dIm == 0.0)
        return float(mRe / dRe);
    const double scale = std::max(std::abs(dRe), std::abs(dIm));
    if (scale == 0.0 || !std::isfinite(scale))
        return nan;
    // After scaling, the larger of a and b is 1 in size, so the divisor a * a + b * b lies between
    // 1 and 2 and cannot overflow or vanish.
    const double a = dRe / scale, b = dIm / scale;
    return float(((mRe / scale) * a + (mIm / scale) * b) / (a * a + b * b));
}

void ResonatorBank::ReadBins(Complex* out, int64_t n, float* offsets) const
{
    if (out == nullptr)
        return;
    const int64_t count = std::min(binCount, n);
    constexpr double weights[kTapSlots] = { -0.5, 1.0, -0.5 };
    for (int64_t i = 0; i < count; ++i)
    {
        float sRe = 0.0f, sIm = 0.0f;
        for (int t = 0; t < kTapSlots; ++t)
        {
            const Complex z = At(states, i, t);
            sRe = float(double(sRe) + weights[t] * double(z.re));
            sIm = float(double(sIm) + weights[t] * double(z.im));
        }
        // A bin that was never configured has no gain and reads 0.
        const float g = gains[size_t(i)];
        // Half of g is about what the weighted sum reaches for a complex tone of size 1 at the
        // centre, and the 2 makes up for a real sine having only half its amplitude there. With g
        // at 20.4, s is about 0.196, and a settled sine of amplitude 1 reads about 0.98.
        const float s = g > 0.0f ? float(2.0 / (double(g) * 0.5)) : 0.0f;
        out[i] = { sRe * s, sIm * s };
        if (offsets != nullptr)
            offsets[i] = PeakOffset(At(states, i, 0), At(states, i, 1), At(states, i, 2));
    }
}

void DeleteResonatorBank(ResonatorBank** bank)
{
    if (bank == nullptr || *bank == nullptr)
        return;
    // The bank must come from a plain new, as in SpectrumModule; clearing the pointer makes a
    // second call do nothing.
    delete *bank;
    *bank = nullptr;
}
