/*
 * Converts between decibels and linear gain and derives decay factors. DecayInXSteps takes the
 * steps-th root of target: 0.001 in 3 steps gives 0.1.
 */
#include "modules/framework/GainConversions.h"

#include <algorithm>
#include <cmath>

float DBToGain (float dB, float minusInfinityDb)
{
    return dB > minusInfinityDb ? std::pow (10.0f, dB * 0.05f) : 0.0f;
}

float GainToDB (float gain, float minusInfinityDb)
{
    return gain > 0.0f ? std::max (minusInfinityDb, 20.0f * std::log10 (gain)) : minusInfinityDb;
}

double DecayInXSteps (double target, double steps)
{
    return std::exp (std::log (target) / steps);
}
