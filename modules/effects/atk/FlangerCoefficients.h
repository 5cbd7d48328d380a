#pragma once
// What the Flanger's five settings give at a sample rate, in single precision.

struct FlangerCoefficients
{
    float rat = 3.6023962e-6f; // phase step per sample
    float dep = 125.0f;        // sweep depth in samples
    float dem = 0.0f;          // depth offset in samples
    float wet = 0.47f, dry = 0.53f;
    float fb = -0.4427f;
    bool sweepStopped = false; // the rate setting is below 0.01: the phase rests at 0

    // settings: P0 (rate) .. P4 (depth share of the sweep); fs > 0.
    static FlangerCoefficients Derive(const float settings[5], int fs) noexcept;
};
