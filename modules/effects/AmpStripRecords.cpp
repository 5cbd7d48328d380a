/*
 * Decodes raw state bytes into floats clamped to 0..1. Both readers check the pointer and size
 * before touching a byte or the output.
 */
#include "modules/effects/AmpStripRecords.h"

#include <cstring>

namespace
{
float LittleEndianFloat(const uint8_t* p)
{
    // Assembled byte by byte, so neither the host's byte order nor the pointer's alignment
    // matters.
    const uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

float Unit(float x)
{
    return x >= 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}
}

bool ReadTubeAmpRecord(const uint8_t* bytes, int size, float values[4])
{
    if (bytes == nullptr || size != 16)
        return false;
    for (int i = 0; i < 4; ++i)
        values[i] = Unit(LittleEndianFloat(bytes + 4 * i));
    return true;
}

StripRecord ReadDoridAravRecord(const uint8_t* bytes, int size, float values[7])
{
    if (bytes == nullptr || size < 5)
        return StripRecord::refused;
    const float version = LittleEndianFloat(bytes);
    // Rounds to 1 (halves away from zero); not-a-number does not.
    if (!(version >= 0.5f && version < 1.5f))
        return StripRecord::refused;
    if (size != 32)
        return StripRecord::accepted;
    // The version fills bytes 0 to 3, so value 0 starts at byte 4 and value 6 ends at byte 31.
    for (int i = 0; i < 7; ++i)
        values[i] = Unit(LittleEndianFloat(bytes + 4 * (i + 1)));
    return StripRecord::values;
}
