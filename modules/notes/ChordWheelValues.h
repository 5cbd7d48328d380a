#pragma once
// How the Chord Wheel turns host values and its 8-byte state into a key and a mode. Values that
// are no finite number, or lie beyond the int range once scaled, give nothing; others are not
// clamped.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace chord_wheel
{
inline bool RoundedInt(double v, int32_t& out)
{
    if (!std::isfinite(v))
        return false;
    const double r = std::floor(v + 0.5);
    if (r < double(std::numeric_limits<int32_t>::min()) || r > double(std::numeric_limits<int32_t>::max()))
        return false;
    out = int32_t(r);
    return true;
}

// Steps on the circle of fifths from a setting of 0..1.
inline bool KeyOfSetting(double v, int32_t& key)
{
    return RoundedInt(v * 11.0, key);
}

// 0 Major, 1 Minor.
inline bool ModeOfSetting(double v, int32_t& mode)
{
    return RoundedInt(v, mode);
}

// The two little-endian floats of a state of exactly 8 bytes.
inline bool ReadState(const uint8_t* bytes, int size, float out[2])
{
    if (bytes == nullptr || size != 8)
        return false;
    for (int i = 0; i < 2; ++i)
    {
        const uint32_t bits = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8
                              | uint32_t(bytes[4 * i + 2]) << 16 | uint32_t(bytes[4 * i + 3]) << 24;
        std::memcpy(&out[i], &bits, sizeof(float));
    }
    return true;
}
}
