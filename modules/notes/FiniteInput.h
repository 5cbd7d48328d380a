#pragma once
// Values a note module takes from a frame another module made, which may carry any bits: a pitch
// or brightness that is no number falls back, so that a module's own histories stay finite.

#include <cmath>

namespace notes
{
inline float FiniteOr(float v, float fallback)
{
    return std::isfinite(v) ? v : fallback;
}
}
