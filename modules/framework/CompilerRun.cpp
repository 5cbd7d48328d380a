#include "modules/framework/CompilerRun.h"

#include <atomic>
#include <memory>
#include <thread>

namespace
{
// Shared with the reading thread, which may outlive the call when a killed program leaves
// children behind that still hold its output open.
struct Run
{
    juce::ChildProcess process;
    std::string output;
    std::atomic<bool> drained { false };
};

constexpr int kDrainAfterKillMs = 2000;
}

CompilerRunResult RunCompiler(const juce::StringArray& arguments, int timeoutMs, std::string& output)
{
    auto run = std::make_shared<Run>();
    if (!run->process.start(arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return CompilerRunResult::notStarted;

    // Reading while the program runs keeps a full pipe from stalling it.
    std::thread reader([run] {
        run->output = run->process.readAllProcessOutput().toStdString();
        run->drained.store(true);
    });
    const bool finished = run->process.waitForProcessToFinish(timeoutMs);
    if (!finished)
    {
        run->process.kill();
        for (int waited = 0; !run->drained.load() && waited < kDrainAfterKillMs; waited += 10)
            juce::Thread::sleep(10);
        if (!run->drained.load())
        {
            reader.detach();
            return CompilerRunResult::timedOut;
        }
    }
    reader.join();
    output = run->output;
    return finished ? CompilerRunResult::finished : CompilerRunResult::timedOut;
}
