#include "platform/WakeSignal.h"

#include <semaphore.h>

#include <atomic>
#include <cerrno>
#include <ctime>

namespace strandel::platform
{
struct WakeSignal::Semaphore
{
    sem_t handle;
    // Every post adds one with release and every taken wait reads it with acquire. The semaphore
    // already orders memory, but the timed wait (sem_clockwait) is invisible to the thread
    // sanitizer, which would report the data a post hands over as raced.
    std::atomic<uint32_t> posts { 0 };
};

WakeSignal::WakeSignal() : semaphore(std::make_unique<Semaphore>()) { sem_init(&semaphore->handle, 0, 0); }

WakeSignal::~WakeSignal() { sem_destroy(&semaphore->handle); }

void WakeSignal::Post() noexcept
{
    semaphore->posts.fetch_add(1, std::memory_order_release);
    sem_post(&semaphore->handle);
}

bool WakeSignal::Wait(int timeoutMs) noexcept
{
    if (timeoutMs < 0)
    {
        while (sem_wait(&semaphore->handle) != 0)
            if (errno != EINTR)
                return false;
        (void) semaphore->posts.load(std::memory_order_acquire);
        return true;
    }
    timespec until {};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += timeoutMs / 1000;
    until.tv_nsec += long(timeoutMs % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L)
    {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    while (sem_clockwait(&semaphore->handle, CLOCK_MONOTONIC, &until) != 0)
        if (errno != EINTR)
            return false;
    (void) semaphore->posts.load(std::memory_order_acquire);
    return true;
}
}
