#include "modules/effects/MixerScope.h"

#include <cmath>
#include <cstring>

namespace Mixer
{
namespace
{
float Round(float x) { return std::floor(x + 0.5f); }
}

void Scope::Record(int c, const float* left, const float* right, int n) noexcept
{
    if (c < 0 || c >= kChains || n <= 0 || n >= kHistory)
        return;
    float* h = history[c];
    std::memmove(h, h + n, sizeof(float) * size_t(kHistory - n));
    float* tail = h + kHistory - n;
    for (int i = 0; i < n; ++i)
        tail[i] = left[i] + right[i];
}

void Scope::Follow(int samples, double period) noexcept
{
    if (!std::isfinite(period) || period < 1.0)
        return;
    position -= float(samples);
    // Each pass adds at least one sample and the position fell by at most a block, so this ends;
    // a position that a huge period leaves unchanged in float is simply left where it is.
    while (Round(position) < 0.0f)
    {
        const float next = float(position + period);
        if (!(next > position))
            break;
        position = next;
    }
}

void Scope::Refresh() noexcept
{
    const float i = Round(position);
    if (!(i >= 0.0f && i <= float(kLastReadIndex)))
        return;
    const int start = int(i);
    for (int c = 0; c < kChains; ++c)
    {
        double sum = 0.0;
        for (int k = 0; k < kPoints; ++k)
        {
            const float v = history[c][start + kPointSpacing * k];
            points[c][k].store(v, std::memory_order_relaxed);
            sum += double(v) * v;
        }
        levels[c].store(float(std::sqrt(sum / kPoints)), std::memory_order_relaxed);
    }
}
}
