/*
 * Runs posted jobs one after another on its own thread, with a single waiting slot. Post numbers
 * the jobs in posted, and run copies that number to finished after a job; both are guarded by
 * lock, and changed wakes the worker and the waiters alike.
 */
#include "modules/effects/MediaFileOpener.h"

MediaFileOpener::MediaFileOpener() : juce::Thread("mediafile")
{
    startThread();
}

MediaFileOpener::~MediaFileOpener()
{
    {
        const std::lock_guard<std::mutex> held(lock);
        stopping = true;
    }
    changed.notify_all();
    stopThread(-1);
}

uint64_t MediaFileOpener::Post(Job job)
{
    uint64_t ticket = 0;
    {
        const std::lock_guard<std::mutex> held(lock);
        waiting = std::move(job);
        ticket = ++posted;
    }
    changed.notify_all();
    return ticket;
}

void MediaFileOpener::WaitFor(uint64_t ticket)
{
    std::unique_lock<std::mutex> held(lock);
    // Tests for at least the ticket: if 3 and 4 are posted during job 2, only 4 runs, and its end
    // also releases a waiter for 3.
    changed.wait(held, [&] { return finished >= ticket || stopping; });
}

void MediaFileOpener::run()
{
    for (;;)
    {
        Job job;
        uint64_t ticket = 0;
        {
            std::unique_lock<std::mutex> held(lock);
            changed.wait(held, [&] { return stopping || waiting != nullptr; });
            if (stopping)
                return;
            job = std::exchange(waiting, nullptr);
            ticket = posted;
        }
        // Called without the lock, because the cancelled test takes it.
        job([this, ticket] {
            const std::lock_guard<std::mutex> held(lock);
            return stopping || posted != ticket;
        });
        {
            const std::lock_guard<std::mutex> held(lock);
            finished = ticket;
        }
        changed.notify_all();
    }
}
