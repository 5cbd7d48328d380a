/*
 * Rounds the start up to 16 bytes: an address ending in 4 skips 12 bytes, or 3 floats.
 */
#include "tracker/frontend/AlignedFloatBuffer.h"

AlignedFloatBuffer::AlignedFloatBuffer(uint32_t floatCount)
    : count(floatCount), raw(new float[static_cast<size_t>(floatCount) + 16]())
{
    const auto address = reinterpret_cast<uintptr_t>(raw.get());
    const auto offset = ((16 - (address & 15u)) & 15u) / sizeof(float);
    aligned = raw.get() + offset;
}
