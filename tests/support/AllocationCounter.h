#pragma once
// Counts heap allocations made by the current thread while a ScopedAllocationWatch is alive.
// The counting operator new lives in AllocationCounter.cpp of the test program that uses it.
namespace allocation_counter
{
struct ScopedAllocationWatch
{
    ScopedAllocationWatch();
    ~ScopedAllocationWatch();
    long Count() const;
};
}
