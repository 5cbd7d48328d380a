#pragma once
// Shared pieces of the two descriptor evaluators (beat time and per voice).

#include "modules/framework/ModulationDesc.h"

// Descriptor trees deeper than this (or cables that loop back on themselves) count as broken:
// a patch can wire cables into a ring, and evaluation must not recurse without end.
constexpr int kMaxModulationDepth = 32;

template <typename T>
T LimitTo01(T v)
{
    if (!(v >= T(0))) // NaN too
        return T(0);
    return v > T(1) ? T(1) : v;
}

// The four inputs before children replace them: scale limited to -1..1, the others to 0..1.
struct ModulationInputs
{
    float u[4];

    explicit ModulationInputs(const ModulationDesc& d)
    {
        u[0] = d.scale != d.scale ? 0.0f : (d.scale < -1.0f ? -1.0f : (d.scale > 1.0f ? 1.0f : d.scale));
        u[1] = LimitTo01(d.low);
        u[2] = LimitTo01(d.high);
        u[3] = LimitTo01(d.level3);
    }
};

bool ModulationIsBroken(const ModulationDesc& d, int depth);
float ModulationEvaluate(const ModulationDesc& d, float time, int depth);
double ModulationWobble(const ModulationDesc& d, double sampleClock, float u0, float u1, float u2);
double ModulationOscillator(int kind, float beatTime, float u0, float u1, float u2);
bool ModulationEvaluateVoices(const ModulationDesc& d, const VoderirFrame::Voice* voice, float* out, int n,
                              int startSample, float sampleRate, float time, int depth);
float ModulationControllerValue(const ModulationDesc& d);
