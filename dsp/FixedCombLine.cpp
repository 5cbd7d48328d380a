/*
 * Runs the comb on a ring: each sample reads the value D slots back, writes the new one at
 * position and steps on. The constructor's minimum of 2 slots keeps the range in SetDelay valid.
 */
#include "dsp/FixedCombLine.h"

#include <algorithm>
#include <cmath>

FixedCombLine::FixedCombLine(int capacity) : line(size_t(std::max(capacity, 2)), 0.0f) {}

void FixedCombLine::SetDelay(int samples) noexcept
{
    delay = std::clamp(samples, 1, GetCapacity() - 1);
}

void FixedCombLine::SetFeedback(float f) noexcept
{
    // std::clamp would pass a NaN on, and it would then circulate in the line until Clear.
    feedback = std::isfinite(f) ? std::clamp(f, -kLargestFeedback, kLargestFeedback) : 0.0f;
}

void FixedCombLine::Clear() noexcept
{
    std::fill(line.begin(), line.end(), 0.0f);
    position = 0;
}

void FixedCombLine::Process(const float* in, float* out, int n) noexcept
{
    const int size = GetCapacity();
    float* w = line.data();
    for (int i = 0; i < n; ++i)
    {
        // With size 8, position 2 and delay 5, back is −3 and wraps to slot 5.
        int back = position - delay;
        if (back < 0)
            back += size;
        const float delayed = w[back];
        const float now = in[i] + feedback * delayed;
        w[position] = now;
        out[i] = blend * now + feedforward * delayed;
        if (++position == size)
            position = 0;
    }
}
