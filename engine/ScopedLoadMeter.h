#pragma once
#include <cstdint>

// Times one piece of work on the audio thread and folds it into a smoothed load meter: the meter
// reads the share of the block's duration that the work took (1.0 = the whole block). Panels read
// the meters while the audio thread writes them: both go through platform/SharedFloat.h.
class ScopedLoadMeter
{
public:
    ScopedLoadMeter(float* meter, float blockMs, bool active = true) noexcept;
    ~ScopedLoadMeter() { Stop(); }

    // Folds the elapsed time in now; later calls (and the destructor) do nothing.
    void Stop() noexcept;

    // meter × 0.9 + (elapsed seconds × 1000 / blockMs) × 0.1; blockMs of 1 or less leaves it.
    static float Fold(float meter, double elapsedSeconds, float blockMs) noexcept;

    ScopedLoadMeter(const ScopedLoadMeter&) = delete;
    ScopedLoadMeter& operator=(const ScopedLoadMeter&) = delete;

private:
    bool active;
    float blockMs;
    float* meter;
    int64_t startTicks = 0;
};
