#include "modules/looper/ByteVectorArena.h"

#include <climits>
#include <cstring>

namespace ByteVector
{
StackAllocator::StackAllocator(int capacityBytes)
    : storage(new uint8_t[size_t(capacityBytes > 0 ? capacityBytes : 0)]),
      base(storage.get()),
      cursor(base),
      capacity(capacityBytes > 0 ? capacityBytes : 0)
{
    // Zeroed here, so every page is in memory before a block writes a phrase into it. One memset:
    // a value-initialised array can compile to a byte loop.
    std::memset(base, 0, size_t(capacity));
}

uint8_t* StackAllocator::Allocate(int bytes)
{
    if (bytes < 0 || int64_t(Used()) + bytes >= capacity)
        return nullptr;
    uint8_t* p = cursor;
    cursor += bytes;
    return p;
}

float* StackAllocator::AllocateFloats(int n)
{
    if (n < 0 || n > INT_MAX / 4)
        return nullptr;
    return reinterpret_cast<float*>(Allocate(n * 4));
}
} // namespace ByteVector
