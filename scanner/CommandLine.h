#pragma once
// The standalone program's command line: "scan" [folder], "clean", else the usage text. Output
// goes to the given stream (standard output in the program).

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

// Runs one command-line scan: the folder to scan (empty for the default locations) or "clean".
// The default screens and probes on the calling thread; tests may put their own in its place.
using CommandLineScanRunner = std::function<void(const std::string& argument, juce::OutputStream& out)>;
void SetCommandLineScanRunner(CommandLineScanRunner runner);
void RunCommandLineScan(const std::string& argument, juce::OutputStream& out);

// False for an empty list; otherwise runs the command and returns true (quit without a window).
// exitCode: 0 when the command ran, 1 for a missing scan folder, 2 for the usage text; a probe
// that does not answer in time ends the process with 3 (ProbeWatchdog).
bool HandleCommandLine(const juce::StringArray& arguments, juce::OutputStream& out, int& exitCode);
