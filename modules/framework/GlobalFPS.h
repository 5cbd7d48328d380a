#pragma once
// The display frame rate, written by the renderer every frame and read by the panel widgets
// (their animation steps are per second, not per frame).

#include <atomic>
#include <cstdint>

extern std::atomic<int32_t> globalFPS;

// Stores a measured rate; never below 1, so that readers may divide by it.
inline void SetGlobalFPS(int32_t framesPerSecond) noexcept
{
    globalFPS.store(framesPerSecond < 1 ? 1 : framesPerSecond, std::memory_order_relaxed);
}
