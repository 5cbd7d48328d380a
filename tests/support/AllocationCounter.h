#pragma once
// Counts heap allocations (and frees) made by the current thread while a ScopedAllocationWatch
// is alive, and what would make a real-time thread wait: blocking mutex and read-write locks,
// try-locks that failed, condition and semaphore waits, futex waits made through syscall(),
// yields (a spinning lock's slow path) and sleeps.
// The counting operator new and the interposed pthread, semaphore, futex, yield and sleep entry
// points (support/AllocationCounter.cpp) are linked into every test program. With
// STRANDEL_WAIT_TRACE set in the environment, every counted lock or wait prints its stack to
// standard error.
namespace allocation_counter
{
struct ScopedAllocationWatch
{
    ScopedAllocationWatch();
    ~ScopedAllocationWatch();
    long Count() const;
    // malloc, calloc and realloc calls not made through operator new (the C library's heap, used
    // by C code and by the dynamic loader); not counted under ThreadSanitizer.
    long CAllocations() const;
    long Frees() const;
    // pthread_mutex_lock and read-write lock calls (taken or not contended: any of them may block).
    long Locks() const;
    // pthread_mutex_trylock calls that found the mutex held.
    long FailedTryLocks() const;
    // Condition, semaphore and futex waits, yields and sleeps.
    long Waits() const;
};
}
