/*
 * Runs one channel through a comb line that each rate call replaces, discarding old echoes and
 * settings; before the first call, input is copied to output.
 */
#include "modules/effects/atk/ATKMonoDelay.h"

#include <algorithm>

void ATKMonoDelay::SetSampleRate(int rate)
{
    auto next = std::make_unique<FixedCombLine>(std::max(rate, 0) + 100);
    next->SetDelay(100);
    next->SetBlend(0.0f);
    next->SetFeedback(0.0f);
    next->SetFeedforward(1.0f);
    next->Clear();
    line = std::move(next);
}

void ATKMonoDelay::Process(const float* in, float* out, int n) noexcept
{
    if (line != nullptr)
        line->Process(in, out, n);
    else
        std::copy_n(in, n, out);
}
