/*
 * Estimates a signal's pitch inside a known band and measures pitch error in cents.
 * FundamentalInBand windows and zero-pads the signal, transforms it with FFTW, finds the strongest
 * bin in the band and refines it from its neighbours; Cents can then compare the result with a
 * reference.
 */
#pragma once
// The fundamental of a rendered signal: the power-weighted centre of the strongest band between
// two frequencies of a Hann-windowed spectrum (2^17 points, about 0.34 Hz per bin at 44.1 kHz).

#include "tracker/frontend/FFTWFFT.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

inline double FundamentalInBand(const std::vector<float>& signal, double rate, double lowHz, double highHz)
{
    const int n = 1 << 17;
    std::vector<double> in(n, 0.0);
    // Only the first 131072 samples count, about 3 s at 44.1 kHz. The window below spans the used
    // samples, so a shorter signal still fades out before its zero padding.
    const size_t used = std::min(signal.size(), size_t(n));
    for (size_t i = 0; i < used; ++i)
        in[i] = signal[i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(used)));
    fftw_complex* out = fftw_alloc_complex(n / 2 + 1);
    fftw_plan plan;
    {
        // FFTW's planner shares global state, so making and destroying plans takes the mutex;
        // fftw_execute can run outside it.
        std::lock_guard<std::mutex> planner(FFTWPlannerMutex());
        plan = fftw_plan_dft_r2c_1d(n, in.data(), out, FFTW_ESTIMATE);
    }
    fftw_execute(plan);
    std::vector<double> power(n / 2);
    for (int k = 0; k < n / 2; ++k)
        power[size_t(k)] = out[k][0] * out[k][0] + out[k][1] * out[k][1];
    {
        std::lock_guard<std::mutex> planner(FFTWPlannerMutex());
        fftw_destroy_plan(plan);
    }
    fftw_free(out);
    const double binHz = rate / n;
    // At 44.1 kHz, 100 Hz divided by 0.3365 Hz per bin starts the search at bin 297.
    int peak = int(lowHz / binHz);
    for (int k = peak; k < int(highHz / binHz); ++k)
        if (power[size_t(k)] > power[size_t(peak)])
            peak = k;
    double sum = 0.0, weighted = 0.0;
    // Nine bins around the peak give a fractional bin. The peak must lie at least 4 bins inside
    // the spectrum's ends, and these bins must hold some power, or the division has no meaning.
    for (int k = peak - 4; k <= peak + 4; ++k)
    {
        sum += power[size_t(k)];
        weighted += power[size_t(k)] * k;
    }
    return weighted / sum * binHz;
}

inline double Cents(double hz, double reference)
{
    // Positive when hz is sharp: 880 against 440 gives 1200, an octave.
    return 1200.0 * std::log2(hz / reference);
}
