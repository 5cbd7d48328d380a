#pragma once
// The plug-in scanner an instance holds while a scan runs: its progress lines, its finished flag
// (raised when its thread has ended) and its abort flag. In child-process mode its thread runs
// the standalone program once more with "scan" and reads that child's output to the end, so a
// plug-in that crashes while it is probed takes only the child with it. The screening and
// probing operations below are what that child (the command line) runs.

#include "scanner/LogFifo.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace juce
{
class PluginDescription;
}

// The data folder's "Plugins" folder of scan result files, created when missing.
juce::File GetPluginsFolder();

// The program the scanner starts as its child: the running executable when it is the
// standalone program, else none (a plug-in library cannot be started). Tests set their own.
juce::File GetScanChildProgram();
void SetScanChildProgram(const juce::File& program);

// The child's argument list: program, "scan", and the folder (an empty folder is dropped when
// the child is started, so it gets "scan" alone).
void BuildScanArguments(juce::StringArray& arguments, const juce::String& program, const juce::String& scan,
                        const std::string& folder);

// The search path of a scan without a folder: the VST3 folders of this system, the user's own
// first.
juce::FileSearchPath DefaultPluginSearchPath();

// The VST3 plug-ins under the folders, sub-folders searched: a ".vst3" entry is a plug-in and is
// not entered, linked folders are entered once, entries come in name order.
juce::StringArray FindVST3Identifiers(const juce::FileSearchPath& path, const std::atomic<bool>* abort);

// Fills the scan list (scan id -> path), writes "screening.txt", or cleans; the report text.
juce::String ScreenPlugins(juce::StringPairArray& scanList, bool clean, const juce::File& folder,
                           const std::atomic<bool>* abort);

// The first scan-list entry without a result file and not in skipped; (empty, empty) when none,
// (empty, message) without a Plugins folder.
std::pair<juce::String, juce::String> FindNextUnscannedPlugin(const juce::StringPairArray& scanList,
                                                              const juce::StringArray& skipped = {});

bool IsMakerProduct(const juce::String& text);

// Probes one VST3 file; true with the first type found copied out.
bool FindVST3TypesForFile(const juce::String& path, juce::PluginDescription& description);

// Runs the callable on the message thread and returns when it has run; false when it gave up
// because the calling thread was asked to stop (or no message loop runs it in time).
bool waitForExecutionOnMainThread(std::function<void()> callable);

class PluginScanner : private juce::Thread, private juce::Timer
{
public:
    static constexpr int kLogLines = 100;

    PluginScanner();
    ~PluginScanner() override;

    // Starts the scan's thread; the returned text is empty.
    juce::String StartScan(bool clean, bool probeInChildProcess, std::string folder);
    // Timer mode: screens on the calling thread, then probes one entry per tick.
    void StartTimerScan(int intervalMs);

    LogFifo<kLogLines>& GetLog() noexcept { return log; }
    bool IsFinished() const noexcept { return finished.load(); }
    // Asks the scan to stop and kills a running child, so a hanging probe ends too; the
    // previous request.
    bool RequestAbort();
    bool IsAbortRequested() const noexcept { return abortRequested.load(); }

    juce::StringPairArray& GetScanList() noexcept { return scanList; }

    enum class Probe { described, failed, notCreated };
    // Probes one file: writes the crash marker, then the description over it; logs as it goes.
    Probe ScanNextFileImmedaite(const juce::String& scanId, const juce::String& path);
    // The next entry to probe, past those whose result file could not be created.
    std::pair<juce::String, juce::String> NextEntry() const;

    // Drops the oldest line when the log is full.
    void LogLine(const juce::String& line);

private:
    void run() override;
    void timerCallback() override;
    void RunChildScan();
    void RunInProcess();
    void ProbeCurrentEntry();

    LogFifo<kLogLines> log;
    std::atomic<bool> finished { false }, abortRequested { false };
    bool cleanScan = false, inChildProcess = true;
    std::string customFolder;
    juce::StringPairArray scanList { true };
    juce::String currentScanId, currentPath;
    juce::StringArray notCreated;
    struct ChildRun;
    juce::CriticalSection childLock; // start and kill: the scan's thread and the abort request
    std::shared_ptr<ChildRun> child;
};
