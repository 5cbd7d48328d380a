#pragma once
#include <cmath>
#include <cstdint>

// Time arithmetic of the annotation pass that holds for any recorded values: a note's length in
// ms, and ms values brought back into the int32 range.
namespace live_track_times
{
// (int)(frames × frame length), held inside the int32 range; 0 for NaN.
inline int64_t FramesToMs(int32_t frames, float frameLength) noexcept
{
    const double ms = std::trunc(double(float(frames) * frameLength));
    if (!(ms == ms))
        return 0;
    return ms <= double(INT32_MIN) ? INT32_MIN : ms >= double(INT32_MAX) ? INT32_MAX : int64_t(ms);
}

inline int32_t ClampToInt32(double v) noexcept
{
    if (!(v == v))
        return 0;
    return v <= double(INT32_MIN) ? INT32_MIN : v >= double(INT32_MAX) ? INT32_MAX : int32_t(v);
}
} // namespace live_track_times
