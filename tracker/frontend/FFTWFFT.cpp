#include "tracker/frontend/FFTWFFT.h"

#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

std::mutex& FFTWPlannerMutex()
{
    static std::mutex mutex;
    return mutex;
}

// A forward and a backward plan of one size, made on FFTW-allocated arrays: every FFTWFFT runs
// them on its own arrays of the same alignment.
struct FFTWPlanPair
{
    fftwf_plan forward = nullptr;
    fftwf_plan backward = nullptr;
    ~FFTWPlanPair()
    {
        if (forward != nullptr)
            fftwf_destroy_plan(forward);
        if (backward != nullptr)
            fftwf_destroy_plan(backward);
    }
};

namespace
{
float* AllocateZeroed(size_t count)
{
    float* p = fftwf_alloc_real(count);
    if (p == nullptr)
        throw std::bad_alloc();
    std::memset(p, 0, sizeof(float) * count);
    return p;
}

uint32_t CheckedSize(uint32_t n)
{
    if (n < 2 || (n & 1u) != 0)
        throw std::invalid_argument("FFT size must be even and at least 2, not " + std::to_string(n));
    return n;
}
// The plans of n points, made on first use. The planner is deterministic (FFTW_ESTIMATE), so a
// shared plan computes what a plan of each instance's own would; the caller holds the planner
// mutex, which also guards the registry.
std::shared_ptr<const FFTWPlanPair> SharedPlans(uint32_t n, float* signal, float* work)
{
    static std::map<uint32_t, std::weak_ptr<const FFTWPlanPair>> registry;
    if (auto known = registry[n].lock())
        return known;
    auto* bins = reinterpret_cast<fftwf_complex*>(work);
    const int points = static_cast<int>(n);
    auto pair = std::make_unique<FFTWPlanPair>();
    pair->forward = fftwf_plan_dft_r2c_1d(points, signal, bins, FFTW_ESTIMATE);
    pair->backward = fftwf_plan_dft_c2r_1d(points, bins, signal, FFTW_ESTIMATE);
    if (pair->forward == nullptr || pair->backward == nullptr)
        throw std::runtime_error("FFTW could not plan a transform of " + std::to_string(n) + " points");
    // Destroyed under the planner mutex too: the last owner is an FFTWFFT destructor.
    std::shared_ptr<const FFTWPlanPair> made(pair.release(), [](const FFTWPlanPair* p) {
        std::lock_guard<std::mutex> planner(FFTWPlannerMutex());
        delete p;
    });
    registry[n] = made;
    return made;
}
} // namespace

std::unique_ptr<FFT> CreateFFT(int n, int /*flag*/)
{
    if (n < 2)
        throw std::invalid_argument("FFT size must be even and at least 2, not " + std::to_string(n));
    return std::make_unique<FFTWFFT>(static_cast<uint32_t>(n));
}

FFTWFFT::FFTWFFT(uint32_t n)
    : FFT(CheckedSize(n)),
      signal(AllocateZeroed(n)),
      work(AllocateZeroed(static_cast<size_t>(n) + 2)),
      peakCorrection(PeakOffsetCorrection(n))
{
    std::lock_guard<std::mutex> planner(FFTWPlannerMutex());
    plans = SharedPlans(n, signal.get(), work.get());
}

FFTWFFT::~FFTWFFT() = default;

void FFTWFFT::Forward(const float* input) noexcept
{
    // The plan runs on the caller's array where it has the planned arrays' alignment (the same
    // code, the same result, no copy; an out-of-place forward plan leaves its input alone), and
    // on a copy in this transform's own buffer elsewhere.
    const float* in = input;
    if (fftwf_alignment_of(const_cast<float*>(in)) != fftwf_alignment_of(signal.get()))
    {
        std::memcpy(signal.get(), input, sizeof(float) * size);
        in = signal.get();
    }
    fftwf_execute_dft_r2c(plans->forward, const_cast<float*>(in), reinterpret_cast<fftwf_complex*>(work.get()));
    // FFTW leaves Im X_0 = 0 at index 1 and Re X_(n/2) at index n: move the Nyquist term down.
    work.get()[1] = work.get()[size];
}

int FFTWFFT::LimitedCount(int count) const noexcept
{
    const int half = static_cast<int>(size / 2);
    return count < 0 ? 0 : (count > half ? half : count);
}

ComplexBin FFTWFFT::Bin(uint32_t k) const noexcept
{
    const float* w = work.get();
    return {w[2 * k], w[2 * k + 1]};
}

void FFTWFFT::MagnitudeSpectrum(const float* input, float* magnitudes, int count)
{
    Forward(input);
    if (magnitudes == nullptr)
        return;
    const float* w = work.get();
    const int bins = LimitedCount(count);
    for (int k = 0; k < bins; ++k)
    {
        const float re = w[2 * k];
        const float im = w[2 * k + 1];
        magnitudes[k] = 2.0f * std::sqrt(re * re + im * im);
    }
}

void FFTWFFT::MagnitudeSpectrumWithPeaks(const AlignedFloatBuffer& input, float* magnitudes, float* offsets,
                                         int count)
{
    if (input.count < size)
        return;
    MagnitudeSpectrum(input.data(), magnitudes, count);
    if (offsets == nullptr)
        return;
    const int bins = LimitedCount(count);
    const int half = static_cast<int>(size / 2);
    for (int k = 0; k < bins; ++k)
    {
        // Bin 0 and the last bin below Nyquist lack an outer neighbour in the ordered layout.
        if (k == 0 || k + 1 >= half)
            offsets[k] = 0.0f;
        else
            offsets[k] = PeakOffset(Bin(static_cast<uint32_t>(k - 1)), Bin(static_cast<uint32_t>(k)),
                                    Bin(static_cast<uint32_t>(k + 1)), peakCorrection);
    }
}

void FFTWFFT::ForwardHalfComplex(const AlignedFloatBuffer& input, AlignedFloatBuffer& output)
{
    if (input.count < size || output.count < size)
        return;
    Forward(input.data());
    const float* w = work.get();
    float* out = output.data();
    const uint32_t half = size / 2;
    const float scale = 8192.0f / static_cast<float>(size);
    for (uint32_t i = 0; i < half; ++i)
        out[i] = w[2 * i] * scale;
    out[half] = w[1] * scale;
    for (uint32_t i = half + 1; i < size; ++i)
        out[i] = w[2 * (size - i) + 1] * scale;
}

void FFTWFFT::InverseHalfComplex(const AlignedFloatBuffer& input, AlignedFloatBuffer& output)
{
    if (input.count < size || output.count < size)
        return;
    const float* in = input.data();
    float* w = work.get();
    const uint32_t half = size / 2;
    for (uint32_t i = 0; i < half; ++i)
        w[2 * i] = in[i];
    w[1] = 0.0f;   // Im X_0
    w[size] = in[half];
    w[size + 1] = 0.0f;   // Im X_(n/2)
    for (uint32_t i = half + 1; i < size; ++i)
        w[2 * (size - i) + 1] = in[i];
    fftwf_execute_dft_c2r(plans->backward, reinterpret_cast<fftwf_complex*>(w), signal.get());
    const float scale = 1.0f / static_cast<float>(size);
    const float* s = signal.get();
    float* out = output.data();
    for (uint32_t i = 0; i < size; ++i)
        out[i] = s[i] * scale;
}

float PeakOffsetCorrection(uint32_t n)
{
    const double x = 3.14159265358979323846 / static_cast<double>(n);
    return static_cast<float>(std::tan(x) / x);
}

float PeakOffset(ComplexBin lower, ComplexBin centre, ComplexBin upper, float correction)
{
    const float nRe = lower.re - upper.re;
    const float nIm = lower.im - upper.im;
    // The small constant keeps a flat triple from dividing 0 by 0.
    const float dRe = 2.0f * centre.re + 1e-9f - lower.re - upper.re;
    const float dIm = 2.0f * centre.im - lower.im - upper.im;
    float q;
    // Smith's complex division, real part only.
    if (std::fabs(dRe) > std::fabs(dIm))
    {
        const float r = dIm / dRe;
        const float den = dRe + dIm * r;
        q = (nRe + nIm * r) / den;
    }
    else if (dIm != 0.0f)
    {
        const float r = dRe / dIm;
        const float den = dIm + dRe * r;
        q = (nRe * r + nIm) / den;
    }
    else
    {
        q = nRe / dRe;
    }
    return correction * 1.0027778f * q;
}
