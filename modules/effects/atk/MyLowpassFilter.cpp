/*
 * Smooths a signal sample by sample through a ladder filter, with a boosted and bounded result.
 */
#include "modules/effects/atk/MyLowpassFilter.h"

#include <algorithm>

void MyLowpassFilter::SetSampleRate(int rate) noexcept
{
    // Replacing the ladder drops its history; the cutoff is kept.
    ladder = TanhLadderFilter {};
    ladder.fs = double(rate);
}

void MyLowpassFilter::Process(const float* in, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float y = kGain * float(ladder.Process(double(in[i]), double(cutoff), 0.0));
        out[i] = y > -kLimit ? std::min(y, kLimit) : -kLimit; // NaN reads as the low end
    }
}
