#pragma once
// One channel in, one channel out, rebuilt for a sample rate. SetSampleRate allocates; Process,
// the audio step's one call per block, does not.

class ATKMonoUnit
{
public:
    virtual ~ATKMonoUnit() = default;
    // Builds or rebuilds the processing for the rate and clears its history.
    virtual void SetSampleRate(int rate) = 0;
    // n samples of in to out (n at most 256; out is a separate array).
    virtual void Process(const float* in, float* out, int n) noexcept = 0;
};
