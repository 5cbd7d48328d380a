#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool watching = false;
thread_local long allocations = 0;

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
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace allocation_counter
{
ScopedAllocationWatch::ScopedAllocationWatch()
{
    allocations = 0;
    watching = true;
}
ScopedAllocationWatch::~ScopedAllocationWatch() { watching = false; }
long ScopedAllocationWatch::Count() const { return allocations; }
}
