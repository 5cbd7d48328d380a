#pragma once
// The strongest component of a periodic signal that is not one of its harmonics, relative to its
// fundamental, in dB: a Blackman-Harris window over the signal, a power-of-two transform, and
// every bin farther than a few bins from each multiple of the fundamental counted as aliasing.
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace aliasing
{
inline double WorstProductDB(const std::vector<float>& signal, double rate, double fundamental, double below)
{
    int order = 0;
    while ((size_t(2) << order) <= signal.size())
        ++order;
    const int n = 1 << order;
    std::vector<float> data(size_t(2 * n), 0.0f);
    for (int i = 0; i < n; ++i)
    {
        const double p = 2.0 * M_PI * i / (n - 1);
        const double w = 0.35875 - 0.48829 * std::cos(p) + 0.14128 * std::cos(2 * p) - 0.01168 * std::cos(3 * p);
        data[size_t(i)] = float(w * signal[signal.size() - size_t(n) + size_t(i)]);
    }
    juce::dsp::FFT fft(order);
    fft.performFrequencyOnlyForwardTransform(data.data());
    const double binHz = rate / n;
    const int guard = 6; // the window's main lobe is 4 bins wide on each side
    const auto peakNear = [&](double hz) {
        const int centre = int(std::lround(hz / binHz));
        float m = 0.0f;
        for (int b = std::max(0, centre - guard); b <= std::min(n / 2, centre + guard); ++b)
            m = std::max(m, data[size_t(b)]);
        return m;
    };
    const float reference = peakNear(fundamental);
    float worst = 0.0f;
    for (int b = guard + 1; b < n / 2 && b * binHz < below; ++b)
    {
        const double harmonic = std::round(b * binHz / fundamental) * fundamental;
        if (std::abs(b * binHz - harmonic) <= guard * binHz)
            continue;
        worst = std::max(worst, data[size_t(b)]);
    }
    return 20.0 * std::log10(std::max(double(worst), 1e-30) / reference);
}
}
