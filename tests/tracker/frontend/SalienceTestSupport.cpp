/*
 * Builds a repeatable test spectrum by summing sines into blocks, pushing them through an STFT and
 * analysing once at the end.
 */
#include "SalienceTestSupport.h"

#include "tracker/frontend/STFT.h"

#include <cmath>

std::vector<float> ToneSpectrum(int sampleRate, bool monophonicSetup, double f0)
{
    const bool family48 = sampleRate == 48000;
    const uint32_t window = monophonicSetup ? (family48 ? 1253u : 1152u) : (family48 ? 2229u : 2048u);
    STFT stft(window, 8192, 8);
    std::vector<float> block(256);
    long n = 0;
    // 12 blocks of 256 give 3072 samples, more than the longest window of 2229, so no initial
    // zeros remain in the history.
    for (int b = 0; b < 12; ++b)
    {
        for (float& sample : block)
        {
            double x = 0.0;
            for (int k = 1; k <= 10; ++k)
                x += std::sin(2.0 * M_PI * k * f0 * double(n) / sampleRate) / k;
            sample = float(x) * 0.1f;
            ++n;
        }
        stft.Push(block.data(), uint32_t(block.size()), monophonicSetup ? 0.66f : 0.33f);
    }
    std::vector<float> spectrum(kSalienceBins);
    stft.Analyse(spectrum.data(), kSalienceBins);
    spectrum[0] = 0.0f;
    return spectrum;
}
