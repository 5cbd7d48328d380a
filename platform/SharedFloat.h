#pragma once
// Plain floats that one thread stores and another loads, kept plain because others read the
// array's layout (the module API's load meters, a loop's level curves): each is loaded and
// stored whole, as a relaxed atomic.

namespace shared_float
{
inline float Load(const float* p) noexcept
{
    float v;
    __atomic_load(p, &v, __ATOMIC_RELAXED);
    return v;
}

inline void Store(float* p, float v) noexcept { __atomic_store(p, &v, __ATOMIC_RELAXED); }
}
