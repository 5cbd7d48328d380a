#include "scanner/PluginScanner.h"

#include "app/UserDataFolder.h"
#include "scanner/ProbeWatchdog.h"
#include "scanner/ScanOutputReader.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace
{
constexpr int kPollMs = 20;
constexpr int kPipeGraceMs = 2000; // how long the read may outlive the child
constexpr int kProbeGapMs = 10;
// A child that prints nothing for this many probe time-outs is stuck outside any probe (a hung
// network folder): the probe watchdog bounds only the opening of a plug-in.
constexpr int kSilentProbeLimits = 3;
// How long a child may linger after it reported the scan complete.
constexpr double kAfterCompleteMs = 5000.0;

// Letters, digits and "_-+" only: what a scan id is made of (a "Validating" line is the child's
// output, so it names no file until it passes this).
bool IsScanIdText(const std::string& id)
{
    if (id.empty())
        return false;
    for (const char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
              || c == '+'))
            return false;
    return true;
}

juce::File& ChildProgramOverride()
{
    static juce::File program;
    return program;
}
} // namespace

// The child and the reading of its output. The read runs on a thread of its own, because
// something the plug-in started may hold the pipe open after the child has ended: then the
// thread is left behind holding this record, and the scan finishes without it.
struct PluginScanner::ChildRun
{
    juce::ChildProcess process;
    std::mutex lock;
    std::deque<std::string> lines;
    ScanOutputReader reader;
    bool readEnded = false;
    std::condition_variable ended;

    // Byte by byte (a larger read waits for the whole block), handed over a line at a time, so
    // each line reaches the progress log as soon as the child prints it.
    void Read()
    {
        const auto sink = [this](const std::string& line) { lines.push_back(line); };
        std::string pending;
        char c = 0;
        for (;;)
        {
            const bool got = process.readProcessOutput(&c, 1) == 1;
            if (got)
                pending += c;
            if (got && c != '\n' && pending.size() < ScanOutputReader::kMaxLineBytes)
                continue;
            const std::lock_guard<std::mutex> guard(lock);
            reader.Feed(pending.data(), pending.size(), sink);
            pending.clear();
            if (! got)
            {
                reader.Finish(sink);
                readEnded = true;
                ended.notify_all();
                return;
            }
        }
    }
};

juce::File GetPluginsFolder() { return juce::File(juce::String::fromUTF8(GetUserDataFolder("Plugins").c_str())); }

juce::File GetScanChildProgram()
{
    if (ChildProgramOverride() != juce::File())
        return ChildProgramOverride();
    if (juce::JUCEApplicationBase::isStandaloneApp())
        return juce::File::getSpecialLocation(juce::File::currentExecutableFile);
    return {};
}

void SetScanChildProgram(const juce::File& program) { ChildProgramOverride() = program; }

void BuildScanArguments(juce::StringArray& arguments, const juce::String& program, const juce::String& scan,
                        const std::string& folder)
{
    arguments.add(program);
    arguments.add(scan);
    arguments.add(juce::String::fromUTF8(folder.c_str()));
}

PluginScanner::PluginScanner() : juce::Thread("Plugin scanner thread") {}

PluginScanner::~PluginScanner()
{
    stopTimer();
    RequestAbort();
    stopThread(10000);
}

juce::String PluginScanner::StartScan(bool clean, bool probeInChildProcess, std::string folder)
{
    cleanScan = clean;
    inChildProcess = probeInChildProcess;
    customFolder = std::move(folder);
    finished.exchange(false);
    startThread();
    return {};
}

void PluginScanner::StartTimerScan(int intervalMs)
{
    finished.exchange(false);
    ScreenPlugins(scanList, false, {}, &abortRequested);
    std::tie(currentScanId, currentPath) = NextEntry();
    startTimer(intervalMs);
}

bool PluginScanner::RequestAbort()
{
    const bool previous = abortRequested.exchange(true);
    const juce::ScopedLock sl(childLock);
    if (child != nullptr && child->process.isRunning())
        child->process.kill();
    return previous;
}

void PluginScanner::LogLine(const juce::String& line) { log.PushDroppingOldest(line); }

std::pair<juce::String, juce::String> PluginScanner::NextEntry() const
{
    return FindNextUnscannedPlugin(scanList, notCreated);
}

void PluginScanner::run()
{
    if (inChildProcess)
    {
        if (! abortRequested.load())
            RunChildScan();
    }
    else
        RunInProcess();
    finished.exchange(true);
}

void PluginScanner::ProbeCurrentEntry()
{
    LogLine("Scanning: " + currentScanId);
    if (ScanNextFileImmedaite(currentScanId, currentPath) != Probe::notCreated
        && ! GetPluginsFolder().getChildFile(currentScanId + ".txt").existsAsFile())
        LogLine("Error: Couldnt find " + GetPluginsFolder().getChildFile(currentScanId + ".txt").getFullPathName());
    std::tie(currentScanId, currentPath) = NextEntry();
}

void PluginScanner::RunInProcess()
{
    scanList.clear();
    ScreenPlugins(scanList, cleanScan, {}, &abortRequested);
    LogLine("Scanning for plugins...");
    std::tie(currentScanId, currentPath) = NextEntry();
    while (! abortRequested.load() && currentScanId.isNotEmpty() && ! threadShouldExit())
    {
        juce::Thread::sleep(kProbeGapMs);
        ProbeCurrentEntry();
    }
}

void PluginScanner::timerCallback()
{
    if (currentScanId.isEmpty() || abortRequested.load())
    {
        LogLine("Scan Complete!");
        stopTimer();
        finished.exchange(true);
        return;
    }
    ProbeCurrentEntry();
}

void PluginScanner::RunChildScan()
{
    const auto program = GetScanChildProgram();
    if (program == juce::File())
        return; // not the standalone program: nothing to start
    juce::StringArray arguments;
    BuildScanArguments(arguments, program.getFullPathName(), "scan", customFolder);
    auto run = std::make_shared<ChildRun>();
    {
        const juce::ScopedLock sl(childLock);
        if (abortRequested.load()
            || ! run->process.start(arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return;
        child = run;
    }
    LogLine("Scanning for plugins... Please wait...");
    std::thread reader([run] { run->Read(); });

    double lastOutput = juce::Time::getMillisecondCounterHiRes(), completedAt = 0.0;
    const double silenceLimit = double(kSilentProbeLimits) * ProbeWatchdog::TimeoutFromEnvironment();
    const auto drain = [&] {
        std::deque<std::string> lines;
        bool complete;
        {
            const std::lock_guard<std::mutex> guard(run->lock);
            lines.swap(run->lines);
            complete = run->reader.SawScanComplete();
        }
        const double now = juce::Time::getMillisecondCounterHiRes();
        if (! lines.empty())
            lastOutput = now;
        if (complete && completedAt == 0.0)
            completedAt = now;
        for (const auto& line : lines)
            LogLine(juce::String::fromUTF8(line.data(), int(line.size())));
    };
    const auto end = [&](const juce::String& why) {
        LogLine(why);
        const juce::ScopedLock sl(childLock);
        if (run->process.isRunning())
            run->process.kill();
    };

    // Until the child has ended (a kill from the abort request ends it too) ...
    for (;;)
    {
        bool running;
        {
            const juce::ScopedLock sl(childLock);
            running = run->process.isRunning();
            if (! running)
                child = nullptr; // no kill may reach a reaped child's reused id
        }
        drain();
        if (! running)
            break;
        if (threadShouldExit())
            RequestAbort();
        const double now = juce::Time::getMillisecondCounterHiRes();
        if (completedAt > 0.0 && now - completedAt > kAfterCompleteMs)
            end("... The scan process did not end after the scan completed; it was stopped");
        else if (completedAt == 0.0 && now - lastOutput > silenceLimit)
            end("... Error: the scan process stopped answering; it was stopped");
        juce::Thread::sleep(kPollMs);
    }
    // ... then the rest of its output, while the pipe is still open.
    bool readEnded;
    {
        std::unique_lock<std::mutex> guard(run->lock);
        readEnded = run->ended.wait_for(guard, std::chrono::milliseconds(kPipeGraceMs), [&] { return run->readEnded; });
    }
    if (readEnded)
        reader.join();
    else
        reader.detach(); // it holds the record and ends when the last writer closes the pipe
    drain();
    std::string endLine, probed;
    bool complete;
    {
        const std::lock_guard<std::mutex> guard(run->lock);
        endLine = run->reader.EndLine(abortRequested.load());
        probed = run->reader.LastValidatedId();
        complete = run->reader.SawScanComplete();
    }
    if (! endLine.empty())
        LogLine(juce::String::fromUTF8(endLine.c_str()));
    // An abort says nothing about the plug-in being opened (the watchdog marks the ones that hang):
    // its empty marker goes, so it is not taken for a failure.
    if (abortRequested.load() && ! complete && IsScanIdText(probed))
    {
        const auto marker = GetPluginsFolder().getChildFile(juce::String(probed) + ".txt");
        if (marker.existsAsFile() && marker.getSize() == 0 && marker.deleteFile())
            LogLine("The scan was stopped while " + juce::String(probed) + " was opened; the next scan retries it");
    }
}
