#pragma once
// The media module's worker thread ("mediafile"): it runs the module's file openings one at a
// time. Only the newest opening that has not started yet waits; an older one is dropped, and a
// running one is told (through its cancelled test) when a newer one is waiting, so a long decode
// never holds up the user's next choice.

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

class MediaFileOpener : private juce::Thread
{
public:
    using Cancelled = std::function<bool()>;
    using Job = std::function<void(const Cancelled&)>;

    MediaFileOpener();
    ~MediaFileOpener() override; // a running job is cancelled and waited for

    // Any thread: queues the job; its ticket.
    uint64_t Post(Job job);
    // Waits until the job of the ticket has run or been dropped for a newer one.
    void WaitFor(uint64_t ticket);

private:
    void run() override;

    std::mutex lock;
    std::condition_variable changed;
    Job waiting;
    uint64_t posted = 0, finished = 0;
    bool stopping = false;
};
