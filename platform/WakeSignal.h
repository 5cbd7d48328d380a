#pragma once
// A counting wake-up that a real-time thread may post without ever locking or waiting (a POSIX
// semaphore: sem_post is lock-free and async-signal-safe), and that another thread waits on.
#include <cstdint>
#include <memory>

namespace strandel::platform
{
class WakeSignal
{
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Real-time safe: no lock, no allocation, no wait.
    void Post() noexcept;
    // Waits until posted or until the time is up (a negative time waits without limit); true when
    // a post was taken.
    bool Wait(int timeoutMs) noexcept;

private:
    struct Semaphore;
    std::unique_ptr<Semaphore> semaphore;
};
}
