#pragma once
// The tracker's real FFT. Results use one fixed bin layout whatever library does the work:
// the forward transform is unnormalised (X_k = sum x_m e^(-2 pi i k m / n)), and bin 0 of a
// magnitude spectrum combines the DC and Nyquist terms, 2 sqrt(X_0^2 + X_(n/2)^2).
#include "tracker/frontend/AlignedFloatBuffer.h"

#include <cstdint>
#include <memory>

class FFT
{
public:
    explicit FFT(uint32_t points) : size(points), binCount(points / 2 + 1) {}
    virtual ~FFT() = default;

    FFT(const FFT&) = delete;
    FFT& operator=(const FFT&) = delete;

    // magnitudes[k] = 2 |X_k| for k < count (count is limited to size / 2); magnitudes may be
    // null. input holds size floats and need not be aligned.
    virtual void MagnitudeSpectrum(const float* input, float* magnitudes, int count) = 0;

    // As MagnitudeSpectrum, and offsets[k] = PeakOffset of bins k - 1, k, k + 1 for
    // 1 <= k < count where k + 1 < size / 2; offsets[0] and offsets[size / 2 - 1] are 0.
    // Either array may be null. Does nothing when input holds fewer than size floats.
    virtual void MagnitudeSpectrumWithPeaks(const AlignedFloatBuffer& input, float* magnitudes, float* offsets,
                                            int count) = 0;

    // Half-complex spectrum r_0 .. r_(n/2), i_(n/2-1) .. i_1, times 8192 / n. Does nothing
    // when either buffer holds fewer than size floats.
    virtual void ForwardHalfComplex(const AlignedFloatBuffer& input, AlignedFloatBuffer& output) = 0;

    // Inverse of the half-complex layout, times 1 / n: so the round trip returns 8192 / n
    // times the input. Does nothing when either buffer holds fewer than size floats.
    virtual void InverseHalfComplex(const AlignedFloatBuffer& input, AlignedFloatBuffer& output) = 0;

    const uint32_t size;       // transform size n in points
    const uint32_t binCount;   // n / 2 + 1
};

// A new transform of n points (even, at least 2). Throws std::invalid_argument for other sizes.
// The flag is accepted for callers that pass one; it changes nothing.
std::unique_ptr<FFT> CreateFFT(int n, int flag = 0);

struct ComplexBin
{
    float re = 0.0f;
    float im = 0.0f;
};

// tan(pi / n) / (pi / n) in single precision: the bias correction of PeakOffset.
float PeakOffsetCorrection(uint32_t n);

// Fractional position, in bins, of a spectral peak near the centre bin (positive towards the
// upper one), by three-bin complex interpolation: Re((lower - upper) / (2 centre - lower -
// upper)) times the bias correction and 361/360. NaN when the denominator is NaN.
float PeakOffset(ComplexBin lower, ComplexBin centre, ComplexBin upper, float correction);
