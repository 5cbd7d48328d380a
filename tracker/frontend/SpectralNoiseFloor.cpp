/*
 * Tracks a per-bin noise floor as a scaled minimum of smoothed power. Push smooths each bin,
 * lowers the running minimum and combines it with the stored sub-window minima; when a sub-window
 * is full, its minima replace the oldest stored set and the running minimum starts afresh.
 */
#include "tracker/frontend/SpectralNoiseFloor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Smoothing of each bin's power from hop to hop.
constexpr float kSmoothing = 0.75f;
// The minimum of smoothed noise power lies below its mean; this brings it back to about the mean.
constexpr float kMinimumBias = 2.5f;
} // namespace

SpectralNoiseFloor::SpectralNoiseFloor(int32_t hops) : hopsPerWindow(std::max(1, hops)) { Reset(); }

void SpectralNoiseFloor::Reset()
{
    hopInWindow = 0;
    newest = 0;
    std::fill(std::begin(smoothed), std::end(smoothed), 0.0f);
    std::fill(std::begin(running), std::end(running), std::numeric_limits<float>::max());
    // Zero minima hold the floor at 0 until all four sub-windows have been replaced, 256 hops at
    // the default length.
    for (auto& window : windowMinima)
        std::fill(std::begin(window), std::end(window), 0.0f);
    std::fill(std::begin(floor), std::end(floor), 0.0f);
}

void SpectralNoiseFloor::Push(const float* power)
{
    for (int b = 0; b < kSalienceBins; ++b)
    {
        const float p = power[b];
        const float clean = std::isfinite(p) && p > 0.0f ? p : 0.0f;
        smoothed[b] = kSmoothing * smoothed[b] + (1.0f - kSmoothing) * clean;
        running[b] = std::min(running[b], smoothed[b]);
        float m = running[b];
        for (const auto& window : windowMinima)
            m = std::min(m, window[b]);
        floor[b] = kMinimumBias * m;
    }
    if (++hopInWindow < hopsPerWindow)
        return;
    hopInWindow = 0;
    newest = (newest + 1) % kWindows;
    std::copy(std::begin(running), std::end(running), windowMinima[newest]);
    // The largest float lets the next hop's smoothed value become the new minimum.
    std::fill(std::begin(running), std::end(running), std::numeric_limits<float>::max());
}
