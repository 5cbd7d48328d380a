#pragma once
// The FFT on FFTW's single-precision real transforms.
#include "tracker/frontend/FFT.h"

#include <fftw3.h>

#include <memory>
#include <mutex>

// FFTW's planner is not thread-safe: every plan made or destroyed in the process, single or
// double precision, goes through this one mutex. Executing a plan needs no lock.
std::mutex& FFTWPlannerMutex();

class FFTWFFT final : public FFT
{
public:
    // n even, at least 2; throws std::invalid_argument otherwise.
    explicit FFTWFFT(uint32_t n);
    ~FFTWFFT() override;

    void MagnitudeSpectrum(const float* input, float* magnitudes, int count) override;
    void MagnitudeSpectrumWithPeaks(const AlignedFloatBuffer& input, float* magnitudes, float* offsets,
                                    int count) override;
    void ForwardHalfComplex(const AlignedFloatBuffer& input, AlignedFloatBuffer& output) override;
    void InverseHalfComplex(const AlignedFloatBuffer& input, AlignedFloatBuffer& output) override;

private:
    struct FftwFree
    {
        void operator()(float* p) const noexcept { fftwf_free(p); }
    };
    using FftwFloats = std::unique_ptr<float, FftwFree>;

    // Transforms input into `work` in the ordered layout: work[0] = Re X_0, work[1] = Re X_(n/2),
    // work[2k] = Re X_k and work[2k + 1] = Im X_k for 0 < k < n/2.
    void Forward(const float* input) noexcept;
    int LimitedCount(int count) const noexcept;
    ComplexBin Bin(uint32_t k) const noexcept;

    FftwFloats signal;   // n floats: the forward input and the backward output
    FftwFloats work;     // n + 2 floats: FFTW's n/2 + 1 complex bins, repacked in place
    // Shared by every transform of this size in the process (the tracker runs several of one
    // size): one set of twiddles in the cache. Run only through the new-array calls.
    std::shared_ptr<const struct FFTWPlanPair> plans;
    float peakCorrection;
};
