#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace track_time
{
// floor(value + 0.5) as a time: within the int32 range, 0 for a value that is not a number.
inline int32_t Rounded(double value) noexcept
{
    if (std::isnan(value))
        return 0;
    const double r = std::floor(value + 0.5);
    return int32_t(std::clamp(r, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max())));
}
} // namespace track_time
