#pragma once
// The plug-in scanner an instance holds while a scan runs: its progress lines, its finished flag
// (raised when its thread has ended) and its abort flag (polled between plug-in files).

#include "scanner/LogFifo.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <string>

class PluginScanner : private juce::Thread, private juce::Timer
{
public:
    static constexpr int kLogLines = 100;

    PluginScanner();
    ~PluginScanner() override;

    // Starts the scan's thread; the returned text is empty.
    juce::String StartScan(bool clean, bool probeInChildProcess, std::string folder);

    LogFifo<kLogLines>& GetLog() noexcept { return log; }
    bool IsFinished() const noexcept { return finished.load(); }
    // Asks the thread to stop at the next plug-in file; the previous request.
    bool RequestAbort() noexcept { return abortRequested.exchange(true); }
    bool IsAbortRequested() const noexcept { return abortRequested.load(); }

private:
    void run() override;
    void timerCallback() override {}

    LogFifo<kLogLines> log;
    std::atomic<bool> finished { false }, abortRequested { false };
    bool cleanScan = false, inChildProcess = true;
    std::string customFolder;
    juce::String resultText;
};
