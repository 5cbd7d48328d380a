// A re-scan with everything already probed: the screening and the first next-entry search over
// 2,000 bundles with 2,000 result files, which is the wait at every scan's start (target: < 1 s).
// HOME points at a scratch folder, so the user's own scan results are never touched.
#include "scanner/PluginScanner.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const int bundles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    const auto home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("scan-bench-" + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()));
    home.createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    juce::ScopedJuceInitialiser_GUI juce;

    const auto folder = home.getChildFile("bundles");
    const auto plugins = GetPluginsFolder();
    for (int i = 0; i < bundles; ++i)
    {
        const auto name = "Bench Plug " + juce::String(i).paddedLeft('0', 5);
        folder.getChildFile(juce::String(i % 40)).getChildFile(name + ".vst3/Contents/x86_64-linux").createDirectory();
        plugins.getChildFile("VST3_BenchPlug" + juce::String(i).paddedLeft('0', 5) + ".txt").replaceWithText("");
    }

    double best = 1e9;
    for (int round = 0; round < 5; ++round)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        juce::StringPairArray list;
        const std::atomic<bool> abort { false };
        ScreenPlugins(list, false, folder, &abort);
        const auto next = FindNextUnscannedPlugin(list);
        const double seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        best = std::min(best, seconds);
        if (list.size() != bundles || next.first.isNotEmpty())
        {
            std::printf("wrong result: %d entries, next '%s'\n", list.size(), next.first.toRawUTF8());
            home.deleteRecursively();
            return 1;
        }
    }
    std::printf("re-scan of %d probed bundles (screening + next-entry search): %.3f s (target < 1 s)\n", bundles, best);
    home.deleteRecursively();
    return 0;
}
