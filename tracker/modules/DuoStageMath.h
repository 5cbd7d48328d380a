#pragma once
// Small numeric rules shared by the steps of the duophonic stage.
#include <algorithm>
#include <cmath>

namespace duostage
{
inline int Nearest(double x) noexcept { return int(std::floor(x + 0.5)); }

// The larger over the smaller; infinite when the smaller is not above 0.
inline double Ratio(double a, double b) noexcept
{
    const double low = std::min(a, b);
    return low > 0.0 ? std::max(a, b) / low : HUGE_VAL;
}

// The row of the per-note table nearest a pitch, kept inside the table.
inline int NoteRow(double pitch, int notes) noexcept
{
    if (!(pitch == pitch))
        return 0;
    return std::clamp(Nearest(std::clamp(pitch, -1.0, double(notes))), 0, notes - 1);
}
}
