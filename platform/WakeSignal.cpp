#include "platform/WakeSignal.h"

#include <semaphore.h>

#include <cerrno>
#include <ctime>

namespace strandel::platform
{
struct WakeSignal::Semaphore
{
    sem_t handle;
};

WakeSignal::WakeSignal() : semaphore(std::make_unique<Semaphore>()) { sem_init(&semaphore->handle, 0, 0); }

WakeSignal::~WakeSignal() { sem_destroy(&semaphore->handle); }

void WakeSignal::Post() noexcept { sem_post(&semaphore->handle); }

bool WakeSignal::Wait(int timeoutMs) noexcept
{
    if (timeoutMs < 0)
    {
        while (sem_wait(&semaphore->handle) != 0)
            if (errno != EINTR)
                return false;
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
    return true;
}
}
