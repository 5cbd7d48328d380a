#pragma once
// Window units to frame pixels: a side times the context's rendering scale, rounded to the
// nearest pixel.

#include <cmath>

inline int ScaledSide (int side, float scale)
{
    return int (std::floor (double (side) * double (scale) + 0.5));
}
