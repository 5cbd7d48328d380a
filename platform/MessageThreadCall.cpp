/*
 * Hands a step to the message thread and blocks the caller until it is done or given up. Both
 * sides share a PendingCall whose lock decides between started and dropped.
 */
#include "platform/MessageThreadCall.h"

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace
{
// Shared by the waiter and the posted call, so whichever ends last frees it.
struct PendingCall
{
    std::mutex lock;
    std::condition_variable finished;
    bool started = false, done = false, dropped = false;
};
}

bool WaitForExecutionOnMainThread(std::function<void()> step, int stepMilliseconds)
{
    // Posting from here and waiting would block the very thread that has to run the step.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        step();
        return true;
    }
    auto call = std::make_shared<PendingCall>();
    const bool posted = juce::MessageManager::callAsync([call, step = std::move(step)] {
        {
            const std::lock_guard<std::mutex> l(call->lock);
            if (call->dropped)
                return;
            call->started = true;
        }
        // Runs unlocked, so the waiter can still wake and check its flags.
        step();
        const std::lock_guard<std::mutex> l(call->lock);
        call->done = true;
        call->finished.notify_all();
    });
    if (!posted)
        return false;

    std::unique_lock<std::mutex> l(call->lock);
    for (;;)
    {
        if (call->finished.wait_for(l, std::chrono::milliseconds(stepMilliseconds), [&] { return call->done; }))
            return true;
        // The wait has retaken the lock, so the step cannot start between this test and the drop.
        if (!call->started && juce::Thread::currentThreadShouldExit())
        {
            call->dropped = true;
            return false;
        }
    }
}
