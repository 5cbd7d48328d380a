#include "modules/framework/ReleaseTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

float ReleaseTimeMs(float knob)
{
    return 10000.0f * (knob * knob);
}

std::string ReleaseTimeText(float knob)
{
    const float m = std::isfinite(knob) ? std::clamp(knob, 0.0f, 1.0f) : 0.0f;
    const float t = 10.0f * (m * m); // the square first, in float: 0.7 gives just below 4.9
    const int whole = int(t);
    const int tenth = std::min(int((t - float(whole)) * 10.0f), 9);
    char text[32];
    std::snprintf(text, sizeof(text), "%d.%ds", whole, tenth);
    return text;
}

float ReleaseDecayFactor(float frameMs, float knob)
{
    const double release = double(ReleaseTimeMs(knob));
    if (!(release > 0.0))
        return 0.0f;
    const double factor = std::exp(-6.907755278982137 * double(frameMs) / release);
    // A frame length that is no number, or negative, must not make held levels grow.
    return std::isfinite(factor) ? float(std::clamp(factor, 0.0, 1.0)) : 0.0f;
}
