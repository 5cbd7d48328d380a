#include "modules/notes/PadSynthTable.h"

#include "tracker/frontend/FFTWFFT.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double profileLimit = 14.71280603; // exp(-x^2) below about 4e-7 is left out
}

PadSynthTable::PadSynthTable()
{
    spectrum = fftw_alloc_complex(numBins + 1);
    amplitude = fftw_alloc_real(numBins);
    work = fftw_alloc_real(size);
    if (spectrum == nullptr || amplitude == nullptr || work == nullptr)
    {
        fftw_free(spectrum);
        fftw_free(amplitude);
        fftw_free(work);
        throw std::bad_alloc();
    }
    std::fill(amplitude, amplitude + numBins, 0.0);
    std::lock_guard<std::mutex> planner(FFTWPlannerMutex());
    plan = fftw_plan_dft_c2r_1d(size, spectrum, work, FFTW_ESTIMATE);
}

PadSynthTable::~PadSynthTable()
{
    {
        std::lock_guard<std::mutex> planner(FFTWPlannerMutex());
        fftw_destroy_plan(plan);
    }
    fftw_free(spectrum);
    fftw_free(amplitude);
    fftw_free(work);
}

void PadSynthTable::AddProfile(double sampleRate, const Harmonic& h, double frequency, double bandwidthScale)
{
    const double n = h.number;
    const double fi = n * frequency / sampleRate;
    const double bwHz = (std::pow(2.0, h.bandwidth / 1200.0) - 1.0) * frequency;
    const double bwi = bwHz * std::pow(n, bandwidthScale) / (2.0 * sampleRate);
    // A band of no width or one that is no number has no profile (it would divide by zero).
    if (!std::isfinite(fi) || !std::isfinite(bwi) || !(bwi > 0.0) || !std::isfinite(double(h.amplitude)))
        return;
    // Limited in double first: a far band must not overflow the conversion to int.
    const double firstBin = std::clamp((fi - 4.0 * bwi) * size, 0.0, double(numBins));
    const double endBin = std::clamp((fi + 4.0 * bwi) * size + 1.0, 0.0, double(numBins));
    const int first = int(firstBin);
    const int end = int(endBin);
    for (int i = first; i < end; ++i)
    {
        const double x = (double(i) / size - fi) / bwi;
        const double x2 = x * x;
        if (x2 > profileLimit)
            continue;
        amplitude[i] += std::exp(-x2) / bwi * h.amplitude;
    }
}

void PadSynthTable::Generate(double sampleRate, const std::vector<Harmonic>& harmonics, double frequency,
                             double bandwidthScale, double* out)
{
    std::fill(amplitude, amplitude + numBins, 0.0);
    for (const Harmonic& h : harmonics)
        AddProfile(sampleRate, h, frequency, bandwidthScale);

    for (int i = 0; i < numBins; ++i)
    {
        const double phase = double(std::rand() & 0x7FFF) / 32768.0 * twoPi;
        // Every bin draws its phase, so the phases stay those of the bins' order; the bins no
        // profile reaches (most of them) need no trigonometry.
        if (amplitude[i] == 0.0)
        {
            spectrum[i][0] = 0.0;
            spectrum[i][1] = 0.0;
            continue;
        }
        spectrum[i][0] = amplitude[i] * std::cos(phase);
        spectrum[i][1] = amplitude[i] * std::sin(phase);
    }
    spectrum[numBins][0] = 0.0;
    spectrum[numBins][1] = 0.0;

    fftw_execute(plan); // unscaled inverse; it overwrites the spectrum

    double peak = 0.0;
    for (int j = 0; j < size; ++j)
        peak = std::max(peak, std::abs(work[j]));
    const double divisor = peak < 1e-5 ? 1.4142e-5 : 1.4142 * peak;
    for (int j = 0; j < size; ++j)
        out[j] = work[j] / divisor;
}
