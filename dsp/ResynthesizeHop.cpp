#include "dsp/ResynthesizeHop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
constexpr float twoPi = 6.283185307179586f;
constexpr double hopPhaseAt1Hz = 1608.495438637974; // 2 pi x 256: the advance over one hop at 44100 Hz
constexpr double analysisRate = 44100.0;
// Real bins lie below half the analysis rate, so the true advance is a few hundred turns away at
// most; the bound only keeps corrupt frequencies from spinning the unwrap for long.
constexpr int maxUnwrapSteps = 1024;

// Single-precision sine, written so that four lanes compile to vector code: the argument is reduced
// by whole turns (the turn split in two parts, so the reduction adds no error of its own), folded
// into -pi/2..pi/2 and evaluated by its Taylor series to the 13th power (error below 1e-9 there).
inline float Sine(float x)
{
    constexpr float inverseTurn = 0.15915494309189535f;
    constexpr float turnHigh = 6.28125f;                 // exact in a few bits: k x turnHigh is exact
    constexpr float turnLow = 0.0019353071795864769f;   // 2 pi - turnHigh
    constexpr float halfTurn = 3.14159265358979f;
    const float scaled = x * inverseTurn;
    const float k = float(int32_t(scaled + (scaled >= 0.0f ? 0.5f : -0.5f)));
    const float r = (x - k * turnHigh) - k * turnLow;    // -pi..pi
    const float a = std::fabs(r);
    const float f = std::min(a, halfTurn - a);           // sin(a) = sin(pi - a)
    const float f2 = f * f;
    float p = 1.0f / 6227020800.0f;                      // 1 / 13!
    p = p * f2 - 1.0f / 39916800.0f;
    p = p * f2 + 1.0f / 362880.0f;
    p = p * f2 - 1.0f / 5040.0f;
    p = p * f2 + 1.0f / 120.0f;
    p = p * f2 - 1.0f / 6.0f;
    const float s = f + f * f2 * p;
    return r < 0.0f ? -s : s;
}

void SineBlock(const float* x, float* out)
{
    for (int n = 0; n < kResynthesisHop; ++n)
        out[n] = Sine(x[n]);
}

float SineOfAnyArgument(float x)
{
    // Beyond the integer range of the reduction (or not a number) the library sine answers.
    return std::fabs(x) < 1.0e8f ? Sine(x) : std::sin(x);
}

float Distance(float delta, float expected)
{
    return std::fabs(delta / expected - 1.0f);
}

// The advance over the hop, taken modulo 2 pi, that lies closest to the expected one.
float UnwrapAdvance(float delta, float expected)
{
    // Jump to the turn nearest the expected advance, then settle it by single turns.
    const double turns = std::round((double(expected) - double(delta)) / double(twoPi));
    if (std::fabs(turns) < 1.0e6)
        delta = float(double(delta) + turns * double(twoPi));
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
        float argument[kResynthesisHop];
        for (int k = 0; k < 4; ++k)
            argument[k] = oscillator[j] + float(k) * step;
        const float step4 = 4.0f * step;
        for (int n = 4; n < kResynthesisHop; ++n)
            argument[n] = argument[n - 4] + step4;

        float sine[kResynthesisHop];
        if (std::fabs(argument[0]) + 256.0f * std::fabs(step4) < 1.0e7f)
            SineBlock(argument, sine);
        else
            for (int n = 0; n < kResynthesisHop; ++n)
                sine[n] = SineOfAnyArgument(argument[n]);

        for (int n = 0; n < kResynthesisHop; ++n)
        {
            const double amplitude = startAmplitude + double(n + 1) * slope;
            out[n] = float(double(out[n]) - amplitude * double(sine[n]));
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
