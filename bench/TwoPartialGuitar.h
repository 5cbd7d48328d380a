#pragma once
// The effect benchmarks' input: a plucked-string stand-in of two partials (110 and 330 Hz) at
// sample t of a 44.1 kHz stream, loud enough to drive every stage.
#include <cmath>

inline float TwoPartialGuitar(long t)
{
    const double x = double(t) / 44100.0;
    return float(0.5 * std::sin(2.0 * M_PI * 110.0 * x) + 0.3 * std::sin(2.0 * M_PI * 330.0 * x));
}
