#include "dsp/ResynthesizeHop.h"

#include <cmath>

namespace
{
constexpr float twoPi = 6.283185307179586f;
constexpr double hopPhaseAt1Hz = 1608.495438637974; // 2 pi x 256: the advance over one hop at 44100 Hz
constexpr double analysisRate = 44100.0;
// Real bins lie below half the analysis rate, so the true advance is a few hundred turns away at
// most; the bound only keeps corrupt frequencies from spinning the unwrap for long.
constexpr int maxUnwrapSteps = 1024;

float Distance(float delta, float expected)
{
    return std::fabs(delta / expected - 1.0f);
}

// The advance over the hop, taken modulo 2 pi, that lies closest to the expected one.
float UnwrapAdvance(float delta, float expected)
{
    for (int i = 0; i < maxUnwrapSteps && Distance(float(double(delta) + double(twoPi)), expected) < Distance(delta, expected); ++i)
        delta = float(double(delta) + double(twoPi));
    for (int i = 0; i < maxUnwrapSteps && Distance(float(double(delta) - double(twoPi)), expected) < Distance(delta, expected); ++i)
        delta = float(double(delta) - double(twoPi));
    return delta;
}
}

void ResynthesizeHop(const SpectralBlock* hop, float frequencyFactor, float* state, float* out) noexcept
{
    for (int n = 0; n < kResynthesisHop; ++n)
        out[n] = 0.0f;
    if (hop == nullptr)
        return;

    const float* frequency = hop->lanes[0];
    const float* phase = hop->lanes[1];
    const float* magnitude = hop->lanes[2];
    float* previousPhase = state;
    float* previousAmplitude = state + 256;
    float* oscillator = state + 512;

    for (int j = 1; j < 256; ++j)
    {
        if (magnitude[j] < 0.0001f)
            oscillator[j] = previousPhase[j];

        const double periodInSamples = frequency[j] > 1.0f ? analysisRate / double(frequency[j]) : analysisRate;
        const float expected = float(hopPhaseAt1Hz / periodInSamples);
        const float delta = UnwrapAdvance(phase[j] - previousPhase[j], expected);
        const float step = delta / 256.0f * frequencyFactor;

        const float signedAmplitude = (j % 2 == 0) ? -magnitude[j] : magnitude[j];
        const double startAmplitude = previousAmplitude[j];
        const double slope = (double(signedAmplitude) - startAmplitude) / 256.0;

        // Four interleaved lanes of arguments, each stepping by four samples.
        float argument[4];
        for (int k = 0; k < 4; ++k)
            argument[k] = oscillator[j] + float(k) * step;
        const float step4 = 4.0f * step;
        for (int n = 0; n < kResynthesisHop; n += 4)
        {
            for (int k = 0; k < 4; ++k)
            {
                const double amplitude = startAmplitude + double(n + k + 1) * slope;
                out[n + k] = float(double(out[n + k]) - amplitude * double(std::sin(argument[k])));
                argument[k] += step4;
            }
        }

        float next = oscillator[j] + delta * frequencyFactor;
        if (!std::isfinite(next))
            next = 0.0f;
        else if (next > 64.0f * twoPi) // far outside what real hops produce; keeps the loop short
            next = std::fmod(next, twoPi);
        while (next > twoPi)
            next -= twoPi;
        oscillator[j] = next;
        previousPhase[j] = phase[j];
        previousAmplitude[j] = signedAmplitude;
    }
}
