/*
 * One background thread sleeps on a condition variable while Arm and Disarm change the state under
 * the lock, count up a generation and wake it. An armed wait that lasts the full time-out with the
 * generation unchanged ends the process.
 */
#include "scanner/ProbeWatchdog.h"

#include <cstdlib>

int ProbeWatchdog::TimeoutFromEnvironment()
{
    const auto text = juce::SystemStats::getEnvironmentVariable("STRANDEL_PROBE_TIMEOUT_MS", {}).trim();
    // At most five digits, so the conversion cannot overflow; "99999" gets through here and fails
    // the range test below.
    if (text.isEmpty() || text.length() > 5 || ! text.containsOnly("0123456789"))
        return kDefaultTimeoutMs;
    const int value = text.getIntValue();
    return value >= 1 && value <= kDefaultTimeoutMs ? value : kDefaultTimeoutMs;
}

ProbeWatchdog::ProbeWatchdog(juce::OutputStream& o, int timeout) : out(o), timeoutMs(timeout)
{
    // Started in the body, when every member that Watch uses has been initialised.
    thread = std::thread([this] { Watch(); });
}

ProbeWatchdog::~ProbeWatchdog()
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    changed.notify_all();
    thread.join();
}

void ProbeWatchdog::Arm(const juce::String& probed)
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        path = probed;
        armed = true;
        ++generation;
    }
    changed.notify_all();
}

void ProbeWatchdog::Disarm()
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        armed = false;
        ++generation;
    }
    changed.notify_all();
}

void ProbeWatchdog::Watch()
{
    std::unique_lock<std::mutex> guard(lock);
    while (! stopping)
    {
        if (! armed)
        {
            changed.wait(guard);
            continue;
        }
        // Comparing generations, not armed, gives a quick Disarm and Arm a full new time-out.
        const auto watched = generation;
        if (changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                             [&] { return stopping || generation != watched; }))
            continue;
        // The probing thread is stuck inside the plug-in: say so and end the process at once,
        // without running destructors that could wait for it.
        out << "... Error: " << path << " did not answer in time.\n";
        out.flush();
        std::_Exit(kExitCode);
    }
}
