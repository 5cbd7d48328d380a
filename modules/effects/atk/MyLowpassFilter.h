#pragma once
// The chorus's modulation smoother: 80 × the tanh ladder's output at the cutoff (resonance 0),
// clamped to ±0.99 so the delay it drives stays between 0.01 and 1.99 times its centre.

#include "modules/effects/TanhLadderFilter.h"

class MyLowpassFilter
{
public:
    static constexpr float kGain = 80.0f, kLimit = 0.99f;

    // A fresh ladder for the rate.
    void SetSampleRate(int rate) noexcept;
    void SetCutoff(float hz) noexcept { cutoff = hz; }
    float GetCutoff() const noexcept { return cutoff; }
    // out may equal in.
    void Process(const float* in, float* out, int n) noexcept;

private:
    TanhLadderFilter ladder;
    float cutoff = 1.0f;
};
