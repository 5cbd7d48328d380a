/*
 * Copies stored samples out; with 200 already played, a request for 100 takes 56, then 44 from a
 * new hop.
 */
#include "dsp/ResynthesisLane.h"

void ResynthesisLane::Play(const SpectralBlock* hop, float frequencyFactor, float* out, int count) noexcept
{
    for (int n = 0; n < count && n < kResynthesisHop; ++n)
    {
        if (played >= kResynthesisHop)
        {
            ResynthesizeHop(hop, frequencyFactor, state, samples);
            played = 0;
        }
        out[n] = samples[played++];
    }
}
