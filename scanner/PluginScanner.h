#pragma once
// The plug-in scanner an instance holds while a scan runs: its progress lines, its finished flag
// (raised when its thread has ended) and its abort flag. In child-process mode its thread runs
// the standalone program once more with "scan" and reads that child's output to the end, so a
// plug-in that crashes while it is probed takes only the child with it.

#include "scanner/LogFifo.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <string>

// The data folder's "Plugins" folder of scan result files, created when missing.
juce::File GetPluginsFolder();

// The program the scanner starts as its child: the running executable when it is the
// standalone program, else none (a plug-in library cannot be started). Tests set their own.
juce::File GetScanChildProgram();
void SetScanChildProgram(const juce::File& program);

// The child's argument list: program, "scan", and the folder unless it is empty.
void BuildScanArguments(juce::StringArray& arguments, const juce::String& program, const juce::String& scan,
                        const std::string& folder);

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
    // Asks the scan to stop and kills a running child, so a hanging probe ends too; the
    // previous request.
    bool RequestAbort();
    bool IsAbortRequested() const noexcept { return abortRequested.load(); }

private:
    void run() override;
    void timerCallback() override {}
    void RunChildScan();
    // Drops the oldest line when the log is full.
    void LogLine(const juce::String& line);

    LogFifo<kLogLines> log;
    std::atomic<bool> finished { false }, abortRequested { false };
    bool cleanScan = false, inChildProcess = true;
    std::string customFolder;
    juce::String resultText;
    juce::CriticalSection childLock; // start and kill: the scan's thread and the abort request
    juce::ChildProcess child;
};
