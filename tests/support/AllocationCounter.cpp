#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool watching = false;
thread_local long allocations = 0;
thread_local long frees = 0;

void release(void* p) noexcept
{
    if (watching && p != nullptr)
        ++frees;
    std::free(p);
}

void* allocate(std::size_t size)
{
    if (watching)
        ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
}

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

namespace allocation_counter
{
ScopedAllocationWatch::ScopedAllocationWatch()
{
    allocations = 0;
    frees = 0;
    watching = true;
}
ScopedAllocationWatch::~ScopedAllocationWatch() { watching = false; }
long ScopedAllocationWatch::Count() const { return allocations; }
long ScopedAllocationWatch::Frees() const { return frees; }
}
