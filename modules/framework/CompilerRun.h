#pragma once
// Runs an outside program (an absolute path) with an argument list and collects what it prints on
// both output streams; one still running after the time limit is killed. No thread is left
// behind, whatever the program leaves running.

#include <juce_core/juce_core.h>

#include <string>

enum class CompilerRunResult
{
    notStarted,
    finished,
    timedOut
};

CompilerRunResult RunCompiler(const juce::StringArray& arguments, int timeoutMs, std::string& output);
