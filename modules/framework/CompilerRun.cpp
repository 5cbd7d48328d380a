#include "modules/framework/CompilerRun.h"

namespace
{
// The program's output goes to a file, not through a pipe: a pipe needs a thread reading it
// while the program runs, and when a killed program leaves children that hold the pipe open
// that thread never ends, running the library's code after the library may be unloaded. The
// shell only sets the redirection and then becomes the program (exec), so a kill reaches it.
juce::StringArray WithOutputTo(const juce::File& file, const juce::StringArray& arguments)
{
    juce::StringArray line { "/bin/sh", "-c", "out=$1; shift; exec \"$@\" >\"$out\" 2>&1", "sh",
                             file.getFullPathName() };
    line.addArray(arguments);
    return line;
}
}

CompilerRunResult RunCompiler(const juce::StringArray& arguments, int timeoutMs, std::string& output)
{
    if (arguments.isEmpty() || !juce::File::isAbsolutePath(arguments[0]) || !juce::File(arguments[0]).existsAsFile())
        return CompilerRunResult::notStarted;

    const juce::TemporaryFile said(".txt");
    juce::ChildProcess process;
    if (!process.start(WithOutputTo(said.getFile(), arguments), 0))
        return CompilerRunResult::notStarted;
    const bool finished = process.waitForProcessToFinish(timeoutMs);
    if (!finished)
    {
        process.kill();
        process.waitForProcessToFinish(1000);
    }
    output = said.getFile().loadFileAsString().toStdString();
    return finished ? CompilerRunResult::finished : CompilerRunResult::timedOut;
}
