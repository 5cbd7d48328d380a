#pragma once
// Runs an outside program with an argument list (no shell) and collects what it prints on both
// output streams; one still running after the time limit is killed.

#include <juce_core/juce_core.h>

#include <string>

enum class CompilerRunResult
{
    notStarted,
    finished,
    timedOut
};

CompilerRunResult RunCompiler(const juce::StringArray& arguments, int timeoutMs, std::string& output);
