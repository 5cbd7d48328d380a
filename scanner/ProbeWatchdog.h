#pragma once
// Bounds one probe of the command-line scan: a plug-in that never returns from being opened
// ends the process (code 3) after a message, so its crash marker stays and the next run skips it.

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <mutex>
#include <thread>

class ProbeWatchdog
{
public:
    static constexpr int kDefaultTimeoutMs = 60000;
    static constexpr int kExitCode = 3;

    // The time-out: STRANDEL_PROBE_TIMEOUT_MS when it is a whole number of 1..60,000, else the
    // default.
    static int TimeoutFromEnvironment();

    ProbeWatchdog(juce::OutputStream& out, int timeoutMs);
    ~ProbeWatchdog();

    void Arm(const juce::String& path);
    void Disarm();

private:
    void Watch();

    juce::OutputStream& out;
    const int timeoutMs;
    std::mutex lock;
    std::condition_variable changed;
    bool armed = false, stopping = false;
    unsigned long generation = 0;
    juce::String path;
    std::thread thread;
};
