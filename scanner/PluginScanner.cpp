#include "scanner/PluginScanner.h"

#include "app/UserDataFolder.h"

namespace
{
juce::File& ChildProgramOverride()
{
    static juce::File program;
    return program;
}
} // namespace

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
    if (! folder.empty())
        arguments.add(juce::String::fromUTF8(folder.c_str()));
}

PluginScanner::PluginScanner() : juce::Thread("Plugin scanner thread") {}

PluginScanner::~PluginScanner()
{
    RequestAbort();
    stopThread(10000);
}

juce::String PluginScanner::StartScan(bool clean, bool probeInChildProcess, std::string folder)
{
    cleanScan = clean;
    inChildProcess = probeInChildProcess;
    customFolder = std::move(folder);
    resultText = {};
    finished.exchange(false);
    startThread();
    return {};
}

bool PluginScanner::RequestAbort()
{
    const bool previous = abortRequested.exchange(true);
    const juce::ScopedLock sl(childLock);
    if (child.isRunning())
        child.kill();
    return previous;
}

void PluginScanner::LogLine(const juce::String& line)
{
    if (log.Push(line))
        return;
    juce::String oldest;
    log.Pop(&oldest, 1);
    log.Push(line);
}

void PluginScanner::run()
{
    // Probing inside this process is the command line's work; the interface always asks for a child.
    if (inChildProcess && ! abortRequested.load())
        RunChildScan();
    finished.exchange(true);
}

void PluginScanner::RunChildScan()
{
    const auto program = GetScanChildProgram();
    if (program == juce::File())
        return; // not the standalone program: nothing to start
    juce::StringArray arguments;
    BuildScanArguments(arguments, program.getFullPathName(), "scan", customFolder);
    {
        const juce::ScopedLock sl(childLock);
        if (abortRequested.load()
            || ! child.start(arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return;
    }
    LogLine("Scanning for plugins... Please wait...");

    // Byte by byte, so each line reaches the progress log as soon as the child prints it.
    juce::MemoryOutputStream line;
    char c = 0;
    while (child.readProcessOutput(&c, 1) == 1)
    {
        if (c != '\n')
        {
            if (line.getDataSize() < 4096) // a line without end does not grow without bound
                line.writeByte(c);
            continue;
        }
        const auto text = line.toString().trimEnd();
        line.reset();
        if (text.isNotEmpty())
            LogLine(text);
    }
    if (line.getDataSize() > 0)
        LogLine(line.toString().trimEnd());
    child.waitForProcessToFinish(1000); // reaps the child; its exit code tells nothing more
}
