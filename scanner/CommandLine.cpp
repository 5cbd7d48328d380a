/*
 * Turns the program's arguments into a scan, a clean-up or the usage text, and reports progress as
 * text on the caller's stream. HandleCommandLine checks the arguments and passes one string on to
 * the current runner, which is ScanOnThisThread unless another has been set. That one screens the
 * plug-ins, then probes the entries the scanner hands out one by one. The runner is shared by the
 * whole process and has no lock.
 */
#include "scanner/CommandLine.h"

#include "scanner/PluginScanner.h"
#include "scanner/ProbeWatchdog.h"

namespace
{
constexpr int kProbeGapMs = 10;

void PrintLine(juce::OutputStream& out, const juce::String& text)
{
    out << text << "\n";
    // Flushed at once, so the text is already out if a probe ends the process.
    out.flush();
}

// Screens, then probes every unprobed plug-in on this thread (the message thread), each under
// the watchdog; or cleans.
void ScanOnThisThread(const std::string& argument, juce::OutputStream& out)
{
    PluginScanner scanner; // its thread never starts
    const bool clean = argument == "clean";
    const std::atomic<bool> neverAborted { false };
    const juce::File folder = clean || argument.empty() ? juce::File()
                                                        : juce::File(juce::String::fromUTF8(argument.c_str()));
    const auto report = ScreenPlugins(scanner.GetScanList(), clean, folder, &neverAborted);
    if (report.isNotEmpty())
        PrintLine(out, report);
    if (clean)
        return;
    PrintLine(out, "Attempting to open and validate these plugins...");

    ProbeWatchdog watchdog(out, ProbeWatchdog::TimeoutFromEnvironment());
    // NextEntry is asked again after each probe, and an empty id ends the loop. The bindings name
    // the members of a copied pair, which is why std::tie can assign to them.
    for (auto [id, path] = scanner.NextEntry(); id.isNotEmpty(); std::tie(id, path) = scanner.NextEntry())
    {
        out << "\nValidating " << id << "...\n";
        out.flush();
        juce::Thread::sleep(kProbeGapMs);
        // Armed around the probe alone, so the pause and the printing do not use up its time.
        watchdog.Arm(path);
        const auto probe = scanner.ScanNextFileImmedaite(id, path);
        watchdog.Disarm();
        if (probe == PluginScanner::Probe::notCreated)
            PrintLine(out, "Error: could not create " + GetPluginsFolder().getChildFile(id + ".txt").getFullPathName());
    }
}

CommandLineScanRunner& Runner()
{
    // Built on first use, so a scan works without any runner having been set.
    static CommandLineScanRunner runner = ScanOnThisThread;
    return runner;
}
} // namespace

void SetCommandLineScanRunner(CommandLineScanRunner runner)
{
    // An empty runner puts the default back.
    Runner() = runner ? std::move(runner) : CommandLineScanRunner(ScanOnThisThread);
}

void RunCommandLineScan(const std::string& argument, juce::OutputStream& out)
{
    Runner()(argument, out);
}

bool HandleCommandLine(const juce::StringArray& arguments, juce::OutputStream& out, int& exitCode)
{
    exitCode = 0;
    if (arguments.isEmpty())
        return false;
    PrintLine(out, "\n\n");
    const auto& command = arguments[0];
    if (command.equalsIgnoreCase("scan"))
    {
        std::string folder;
        if (arguments.size() > 1)
        {
            const auto chosen = juce::File::getCurrentWorkingDirectory().getChildFile(arguments[1]);
            if (!chosen.isDirectory())
            {
                out << "Folder not found: " << chosen.getFullPathName() << "\n";
                out.flush();
                // Still returns true: the command was handled, though it failed, and no window
                // should follow.
                exitCode = 1;
                return true;
            }
            // The full path is passed on, so a folder named "clean" cannot be mistaken for the
            // clean command.
            folder = chosen.getFullPathName().toStdString();
        }
        RunCommandLineScan(folder, out);
        PrintLine(out, "Scan complete!\n");
    }
    else if (command.equalsIgnoreCase("clean"))
        RunCommandLineScan("clean", out);
    else
    {
        PrintLine(out, "Strandel 3, command line usage:");
        PrintLine(out, "   clean");
        PrintLine(out, "   scan [\"custom folder\"]\n");
        exitCode = 2;
    }
    return true;
}
