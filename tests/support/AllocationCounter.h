#pragma once
// Counts heap allocations (and frees) made by the current thread while a ScopedAllocationWatch
// is alive.
// The counting operator new (support/AllocationCounter.cpp) is linked into every test program.
namespace allocation_counter
{
struct ScopedAllocationWatch
{
    ScopedAllocationWatch();
    ~ScopedAllocationWatch();
    long Count() const;
    long Frees() const;
};
}
