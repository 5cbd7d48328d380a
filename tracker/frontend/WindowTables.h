#pragma once
// Analysis window tables. All tables are floats computed in double; D below is L - 1.
#include "tracker/frontend/AlignedFloatBuffer.h"

#include <cstdint>
#include <memory>

enum class WindowType : int32_t
{
    Rectangular = 0,
    HannRiseFlat = 1,        // Hann rise over the first half, then 1
    Hamming = 2,
    Hann = 3,
    HannProduct = 4,         // (1 - cos) / 2: the same values as Hann
    Blackman = 5,
    BlackmanHarris = 6,
    Gaussian = 7,
    Welch = 8,
    HannRiseWelchFall = 9,
    Triangular = 10,
    Kaiser = 11,             // Kaiser with beta 3
    CosineTaper = 12,        // 30 % cosine taper
    Zero = 13,               // all 0
    FlatTop = 14,
    Exponential = 15,
    BlackmanHarrisAlias = 16 // the same table as BlackmanHarris
};

// A table of L floats of the given type; codes outside 0..16 and Zero give all zeros. A table
// of length 1 holds 1 (0 for the zero types); length 0 gives an empty buffer.
std::unique_ptr<AlignedFloatBuffer> MakeWindow(WindowType type, uint32_t L);

// w[i] = I0(beta sqrt(1 - (2i / (L - 1) - 1)^2)) / I0(beta); a table of length 1 holds 1.
std::unique_ptr<AlignedFloatBuffer> KaiserTable(double beta, uint32_t L);

// The modified Bessel function I0 by its power series, stopped at the first term that is not
// above a millionth of the running sum (that term is not added).
double BesselI0Series(double x);
