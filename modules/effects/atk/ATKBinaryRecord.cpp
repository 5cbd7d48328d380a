#include "modules/effects/atk/ATKBinaryRecord.h"

#include <cmath>
#include <cstring>

namespace
{
float LittleEndianFloat(const uint8_t* p)
{
    const uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float x;
    std::memcpy(&x, &bits, sizeof(x));
    return x;
}
}

bool ReadATKBinaryRecord(const uint8_t* bytes, int size, int id, int count, float* values)
{
    if (bytes == nullptr || size < 5 || count < 0 || size - 4 != 4 * count)
        return false;
    // Compared as floats: a NaN or huge identifier has no integer to convert to.
    if (std::round(LittleEndianFloat(bytes)) != float(id))
        return false;
    for (int i = 0; i < count; ++i)
        values[i] = LittleEndianFloat(bytes + 4 + 4 * i);
    return true;
}
