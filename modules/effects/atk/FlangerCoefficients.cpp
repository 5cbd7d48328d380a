/*
 * Maps the five flanger settings to per-sample values.
 */
#include "modules/effects/atk/FlangerCoefficients.h"

#include <cmath>

FlangerCoefficients FlangerCoefficients::Derive(const float p[5], int fs) noexcept
{
    FlangerCoefficients c;
    c.rat = 2.0f * std::pow(10.0f, 3.0f * p[0] - 2.0f) / float(fs);
    c.dep = 2000.0f * p[1] * p[1];
    // P4 splits the depth: at 1 all of it sweeps, at 0 it is all fixed offset.
    c.dem = c.dep - c.dep * p[4];
    c.dep -= c.dem;
    c.wet = p[2];
    c.dry = 1.0f - p[2];
    c.sweepStopped = p[0] < 0.01f;
    if (c.sweepStopped)
        c.rat = 0.0f;
    c.fb = 1.9f * p[3] - 0.95f;
    return c;
}
