/*
 * Delays one channel by a randomly wandering amount, or copies it unchanged before the first rate
 * call. Noise, filtered noise and final delays share one array, each step overwriting the last.
 */
#include "modules/effects/atk/ATKMonoChorus.h"

#include <algorithm>
#include <cmath>

ATKMonoChorus::ATKMonoChorus(int voiceIndex) : index(voiceIndex) {}

void ATKMonoChorus::SetSampleRate(int newRate)
{
    if (newRate != rate || line == nullptr)
    {
        rate = newRate;
        lowpass.SetSampleRate(rate);
        line = std::make_unique<FractionalDelayLine>(std::max(rate, 0) / 16);
    }
    line->Clear();
    // Each voice skips a different stretch of noise, so their delays do not move together: indices
    // 0, 1 and 2 skip 0, 100 and 141 values.
    noise.Skip(int(100.0 * std::sqrt(double(std::max(index, 0)))));
}

void ATKMonoChorus::Process(const float* in, float* out, int n) noexcept
{
    n = std::clamp(n, 0, 256);
    for (int i = 0; i < n; ++i)
        delays[i] = noise.Next();
    lowpass.Process(delays, delays, n);
    depth.Process(delays, delays, n);
    if (line != nullptr)
        line->Process(in, delays, out, n);
    else
        std::copy_n(in, n, out);
}
