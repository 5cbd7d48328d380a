/*
 * Replaces operator new and delete and interposes C library entry points, so that calls made by a
 * watched thread are counted on their way to the real functions. A ScopedAllocationWatch zeroes
 * the thread's counters and raises its flag; the hooks test that flag, count, and forward the call
 * with its result unchanged. Counters and flag are thread-local, so threads neither disturb each
 * other's counts nor need a lock to count. Heap calls go to the __libc_ functions, the rest to
 * pointers looked up once with dlsym.
 */
#include "support/AllocationCounter.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <new>

#if !defined(__SANITIZE_THREAD__)
// The C library's own allocator, behind the malloc family interposed below.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
extern "C" void __libc_free(void*);
#endif

namespace
{
thread_local bool watching = false;
thread_local long allocations = 0;
thread_local long cAllocations = 0;
thread_local long frees = 0;
thread_local long locks = 0;
thread_local long failedTryLocks = 0;
thread_local long waits = 0;

// ThreadSanitizer brings its own allocator: there the C library's calls are not counted.
#if !defined(__SANITIZE_THREAD__)
void* heapAllocate(std::size_t size) { return __libc_malloc(size); }
// Calling the C library's allocator directly bypasses the interposed malloc below, so one operator
// new is not counted a second time as a C allocation.
void heapFree(void* p) { __libc_free(p); }
#else
void* heapAllocate(std::size_t size) { return std::malloc(size); }
void heapFree(void* p) { std::free(p); }
#endif

void release(void* p) noexcept
{
    // Deleting a null pointer is legal and frees nothing, so it is not counted.
    if (watching && p != nullptr)
        ++frees;
    heapFree(p);
}

void* allocate(std::size_t size)
{
    if (watching)
        ++allocations;
    // operator new must return a non-null pointer even for size 0, where malloc may return null;
    // asking for one byte keeps null to mean out of memory.
    if (void* p = heapAllocate(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// ThreadSanitizer intercepts the same entry points; in its programs only allocations are counted.
#if !defined(__SANITIZE_THREAD__)
thread_local bool inHook = false; // the trace itself locks and allocates

bool Tracing()
{
    // The environment is read once, on the first counted call; changing the variable later has no
    // effect.
    static const bool on = std::getenv("STRANDEL_WAIT_TRACE") != nullptr;
    return on;
}

void Count(long& counter)
{
    // Calls made while a trace is being written are ignored; otherwise a lock taken by backtrace
    // would start another trace, without end.
    if (!watching || inHook)
        return;
    ++counter;
    if (Tracing())
    {
        inHook = true;
        void* frames[32];
        const int n = backtrace(frames, 32);
        static const char line[] = "-- lock or wait on a watched thread:\n";
        (void) !write(2, line, sizeof line - 1);
        // Writes straight to the descriptor, unlike backtrace_symbols, which returns its strings
        // in memory from malloc.
        backtrace_symbols_fd(frames, n, 2);
        inHook = false;
    }
}

// The C library's own entry point behind one we interpose, found once before main.
template <typename F>
F Next(const char* name)
{
    // RTLD_NEXT searches the objects after this one; a plain lookup of the name could find the
    // function defined here, which would then call itself.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using MutexFn = int (*)(pthread_mutex_t*);
using RwFn = int (*)(pthread_rwlock_t*);
using CondWaitFn = int (*)(pthread_cond_t*, pthread_mutex_t*);
using CondTimedFn = int (*)(pthread_cond_t*, pthread_mutex_t*, const timespec*);
using CondClockFn = int (*)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*);
using SemFn = int (*)(sem_t*);
using SemTimedFn = int (*)(sem_t*, const timespec*);
using SemClockFn = int (*)(sem_t*, clockid_t, const timespec*);
using YieldFn = int (*)();
using SleepFn = int (*)(const timespec*, timespec*);
using ClockSleepFn = int (*)(clockid_t, int, const timespec*, timespec*);
using SyscallFn = long (*)(long, ...);

struct Real
{
    MutexFn mutexLock = Next<MutexFn>("pthread_mutex_lock");
    MutexFn mutexTryLock = Next<MutexFn>("pthread_mutex_trylock");
    RwFn readLock = Next<RwFn>("pthread_rwlock_rdlock");
    RwFn writeLock = Next<RwFn>("pthread_rwlock_wrlock");
    CondWaitFn condWait = Next<CondWaitFn>("pthread_cond_wait");
    CondTimedFn condTimedWait = Next<CondTimedFn>("pthread_cond_timedwait");
    CondClockFn condClockWait = Next<CondClockFn>("pthread_cond_clockwait");
    SemFn semWait = Next<SemFn>("sem_wait");
    SemTimedFn semTimedWait = Next<SemTimedFn>("sem_timedwait");
    SemClockFn semClockWait = Next<SemClockFn>("sem_clockwait");
    YieldFn yield = Next<YieldFn>("sched_yield");
    SleepFn sleep = Next<SleepFn>("nanosleep");
    ClockSleepFn clockSleep = Next<ClockSleepFn>("clock_nanosleep");
    SyscallFn syscall = Next<SyscallFn>("syscall");
};

const Real& real()
{
    // A function-local static, so a hook called from another file's static initialiser, before
    // resolvedEarly is set, still finds the pointers filled.
    static const Real r;
    return r;
}

// Resolved before main, while only one thread runs.
[[maybe_unused]] const Real& resolvedEarly = real();

bool IsFutexWait(long op)
{
    // The mask strips the private and clock flags, so a private wait is recognised as well: 128 |
    // FUTEX_WAIT becomes FUTEX_WAIT. Wake operations do not block and fall to the default.
    switch (op & FUTEX_CMD_MASK)
    {
        case FUTEX_WAIT:
        case FUTEX_WAIT_BITSET:
        case FUTEX_LOCK_PI:
        case FUTEX_WAIT_REQUEUE_PI: return true;
        default: return false;
    }
}
#endif
}

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

#if !defined(__SANITIZE_THREAD__)
extern "C"
{
// The C library's heap, which the dynamic loader also uses (a loaded library's thread-local
// block is allocated there on a thread's first use of it).
void* malloc(std::size_t size) noexcept
{
    if (watching)
        ++cAllocations;
    // Needs no dlsym pointer, which matters because dlsym may itself allocate while those pointers
    // are being looked up.
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept
{
    if (watching)
        ++cAllocations;
    return __libc_calloc(count, size);
}

void* realloc(void* p, std::size_t size) noexcept
{
    if (watching)
        ++cAllocations;
    return __libc_realloc(p, size);
}

// Not counted: Frees() reports operator delete alone.
void free(void* p) noexcept { __libc_free(p); }

int pthread_mutex_lock(pthread_mutex_t* m) noexcept
{
    // Counted before the real call, so the count and any trace are made before the thread can
    // block.
    Count(locks);
    return real().mutexLock(m);
}

int pthread_mutex_trylock(pthread_mutex_t* m) noexcept
{
    // The real call comes first here, since its result decides whether there is anything to count;
    // a try-lock that succeeds never waits.
    const int result = real().mutexTryLock(m);
    if (result != 0)
        Count(failedTryLocks);
    return result;
}

int pthread_rwlock_rdlock(pthread_rwlock_t* l) noexcept
{
    Count(locks);
    return real().readLock(l);
}

int pthread_rwlock_wrlock(pthread_rwlock_t* l) noexcept
{
    Count(locks);
    return real().writeLock(l);
}

int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m)
{
    Count(waits);
    return real().condWait(c, m);
}

int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const timespec* t)
{
    Count(waits);
    return real().condTimedWait(c, m, t);
}

int pthread_cond_clockwait(pthread_cond_t* c, pthread_mutex_t* m, clockid_t clock, const timespec* t)
{
    Count(waits);
    return real().condClockWait(c, m, clock, t);
}

int sem_wait(sem_t* s)
{
    Count(waits);
    return real().semWait(s);
}

int sem_timedwait(sem_t* s, const timespec* t)
{
    Count(waits);
    return real().semTimedWait(s, t);
}

int sem_clockwait(sem_t* s, clockid_t clock, const timespec* t)
{
    Count(waits);
    return real().semClockWait(s, clock, t);
}

int sched_yield() noexcept
{
    Count(waits);
    return real().yield();
}

int nanosleep(const timespec* t, timespec* left)
{
    Count(waits);
    return real().sleep(t, left);
}

int clock_nanosleep(clockid_t clock, int flags, const timespec* t, timespec* left)
{
    Count(waits);
    return real().clockSleep(clock, flags, t, left);
}

// Not noexcept, as the waits above: a thread cancelled inside it (libjack cancels its client
// threads asynchronously) unwinds through this frame, and a non-throwing frame would terminate.
long syscall(long number, ...)
{
    va_list list;
    va_start(list, number);
    // A Linux system call takes at most six arguments. How many the caller passed is not known
    // here, so six are always read and forwarded, and the kernel ignores those the call does not
    // use.
    long a[6];
    for (long& v : a)
        v = va_arg(list, long);
    va_end(list);
    // For a futex call a[0] is the address and a[1] the operation; other system calls pass through
    // uncounted.
    if (number == SYS_futex && IsFutexWait(a[1]))
        Count(waits);
    return real().syscall(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
}
#endif

namespace allocation_counter
{
ScopedAllocationWatch::ScopedAllocationWatch()
{
    // The counters belong to the thread, not to this object, so use one watch at a time on a
    // thread: an inner one would zero the outer one's counts, and its end would stop the counting
    // for both.
    allocations = 0;
    cAllocations = 0;
    frees = 0;
    locks = 0;
    failedTryLocks = 0;
    waits = 0;
    // Raised last, once the counters are zero.
    watching = true;
}
ScopedAllocationWatch::~ScopedAllocationWatch() { watching = false; }
// Reads the calling thread's counter, so ask on the thread that made the watch; another thread
// would get its own numbers.
long ScopedAllocationWatch::Count() const { return allocations; }
long ScopedAllocationWatch::CAllocations() const { return cAllocations; }
long ScopedAllocationWatch::Frees() const { return frees; }
long ScopedAllocationWatch::Locks() const { return locks; }
long ScopedAllocationWatch::FailedTryLocks() const { return failedTryLocks; }
long ScopedAllocationWatch::Waits() const { return waits; }
}
