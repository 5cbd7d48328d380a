/*
 * Reads the strength of each harmonic off one or two spectra and turns such strengths into a
 * brightness value. The single-spectrum call is the two-spectrum one with a null second spectrum,
 * so both share the same limits and scaling.
 */
#include "modules/framework/HarmonicMeasurement.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double highestHarmonicHz = 20000.0;

    // The spectrum between the bins around a frequency; 0 past the last bin.
    double Interpolate (const float* spectrum, int numBins, double position)
    {
        // Written as a negated range test so that a NaN position also gives 0.
        if (spectrum == nullptr || numBins <= 0 || ! (position >= 0.0 && position <= numBins - 1.0))
            return 0.0;
        const int i = static_cast<int> (position);
        // The weight of the lower bin: position 2.25 gives i = 2 and w = 0.75, hence 0.75 of bin 2
        // plus 0.25 of bin 3.
        const double w = i - position + 1.0;
        // On the last bin itself the upper neighbour has no weight.
        const double upper = i + 1 < numBins ? spectrum[i + 1] : 0.0;
        return spectrum[i] * w + (1.0 - w) * upper;
    }
}

float MeasureHarmonicsOfLarger (float f0, const float* spectrum, const float* spectrum2, int numBins,
                                double binsPerHz, double gain, Harmonic* out)
{
    double sum = 0.0;
    for (int k = 1; k <= VoderirFrame::numHarmonics; ++k)
    {
        float m = 0.0f;
        const double frequency = static_cast<double> (k) * f0;
        if (frequency < highestHarmonicHz)
        {
            const double position = f0 * binsPerHz * k;
            double value = Interpolate (spectrum, numBins, position);
            if (spectrum2 != nullptr)
                value = std::max (value, Interpolate (spectrum2, numBins, position));
            m = static_cast<float> (value * gain);
        }
        // A harmonic at or above the limit still gets its entry, with its frequency and zero
        // strengths.
        if (out != nullptr)
            out[k - 1] = { frequency, m, m };
        sum += m;
    }
    return static_cast<float> (200.0 * std::sqrt (sum));
}

float MeasureHarmonics (float f0, const float* spectrum, int numBins, double binsPerHz, double gain, Harmonic* out)
{
    return MeasureHarmonicsOfLarger (f0, spectrum, nullptr, numBins, binsPerHz, gain, out);
}

float BrightnessOfHarmonics (const float amplitudes[VoderirFrame::numHarmonics])
{
    float sum = 0.0f;
    float weighted = 0.0f;
    for (int k = 1; k <= VoderirFrame::numHarmonics; ++k)
    {
        const float a = amplitudes[k - 1];
        // The fourth root narrows the range: amplitudes 10000 to 1 weigh 10 to 1.
        const float r = a > 0.0f ? std::sqrt (std::sqrt (a)) : 0.0f;
        sum += r;
        weighted += static_cast<float> (k) * r;
    }
    if (sum <= 1e-8f)
        return 0.0f;
    // The weighted mean harmonic number, shifted and halved: equal amplitudes average 6 and give
    // 1, while a mean of 4 or less gives 0.
    const float brightness = (weighted / sum - 4.0f) * 0.5f;
    return brightness > 0.0f ? brightness : 0.0f;
}
