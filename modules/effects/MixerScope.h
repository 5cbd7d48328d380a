#pragma once
// The mixer's view of its chains for the panel: the recent samples of each chain (left + right),
// a read position locked to the period of the first voice, and from it a 64-point picture and a
// level per chain. Written on the audio thread; the pictures and levels are read by the panel as
// whole 32-bit values, so a panel frame may mix two blocks but never sees a torn number.

#include <atomic>

namespace Mixer
{
class Scope
{
public:
    static constexpr int kChains = 3;
    static constexpr int kHistory = 2048;
    static constexpr int kPoints = 64;
    static constexpr int kPointSpacing = 16;
    static constexpr int kLastReadIndex = 1023;

    // Moves history c by n places towards its start and appends the n sums left + right.
    void Record(int c, const float* left, const float* right, int n) noexcept;
    // Moves the read position back by the block's samples, then forward by whole periods while it
    // is below 0, so that the picture stays still for a steady note. Skipped while the period is
    // not finite or below one sample (no rate yet, absurd pitches).
    void Follow(int samples, double period) noexcept;
    // Takes the pictures and levels at the read position when it lies in the older half of the
    // histories; otherwise they keep their values.
    void Refresh() noexcept;

    float Point(int c, int k) const noexcept { return points[c][k].load(std::memory_order_relaxed); }
    float Level(int c) const noexcept { return levels[c].load(std::memory_order_relaxed); }
    float Position() const noexcept { return position; }
    const float* History(int c) const noexcept { return history[c]; }

private:
    float history[kChains][kHistory] = {};
    float position = 0.0f;
    std::atomic<float> points[kChains][kPoints] = {};
    std::atomic<float> levels[kChains] = {};
};
}
