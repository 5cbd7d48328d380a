/*
 * Reads the tick clock at construction and again at Stop, and blends the elapsed share of the
 * block into the meter.
 */
#include "engine/ScopedLoadMeter.h"
#include "platform/SharedFloat.h"
#include "platform/Ticks.h"

ScopedLoadMeter::ScopedLoadMeter(float* m, float ms, bool isActive) noexcept
    : active(isActive && m != nullptr), blockMs(ms), meter(m)
{
    if (active)
        startTicks = strandel::platform::HighResolutionTicks();
}

void ScopedLoadMeter::Stop() noexcept
{
    if (!active)
        return;
    active = false;
    const int64_t elapsed = strandel::platform::HighResolutionTicks() - startTicks;
    const int64_t perSecond = strandel::platform::HighResolutionTicksPerSecond();
    if (perSecond > 0)
        shared_float::Store(meter, Fold(shared_float::Load(meter), double(elapsed) / double(perSecond), blockMs));
}

float ScopedLoadMeter::Fold(float value, double elapsedSeconds, float ms) noexcept
{
    // Written as a negation so that NaN is turned away too.
    if (!(ms > 1.0f))
        return value;
    // With 5 ms of work in a 10 ms block, a meter at 0.2 becomes 0.18 + 0.05 = 0.23.
    return float(double(value) * 0.9 + (elapsedSeconds * 1000.0 / double(ms)) * 0.1);
}
