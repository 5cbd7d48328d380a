#pragma once
// The built plug-in bundles the scanner tests probe, and waiting while the message loop runs
// (VST3 files are probed on the message thread).

#include "scanner/PluginScanner.h"
#include "support/UniqueTempFolder.h"

#include <juce_events/juce_events.h>

#include <functional>

inline juce::File ScanFixture(const juce::String& bundle)
{
    return juce::File(STRANDEL_SCAN_FIXTURES).getChildFile(bundle + ".vst3");
}

// A fresh folder holding copies of the named bundles.
inline juce::File FolderWithBundles(const juce::StringArray& bundles, const juce::File& folder = UniqueTempFolder("scan-bundles"))
{
    folder.createDirectory();
    for (const auto& b : bundles)
        ScanFixture(b).copyDirectoryTo(folder.getChildFile(b + ".vst3"));
    return folder;
}

// Runs the message loop until the condition holds or the time is up; the condition's value.
inline bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = 60000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    return true;
}

inline juce::StringArray TakeLog(PluginScanner& scanner)
{
    juce::StringArray lines;
    juce::String line;
    while (scanner.GetLog().Pop(&line, 1) == 1)
        lines.add(line);
    return lines;
}
