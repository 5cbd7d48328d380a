#pragma once
#include <juce_core/juce_core.h>

#include <unistd.h>

// A not-yet-existing folder below the temporary folder whose name no other test process picks:
// test programs run in parallel, so names carry the process id and a random part.
inline juce::File UniqueTempFolder(const juce::String& prefix)
{
    return juce::File::getSpecialLocation(juce::File::tempDirectory)
        .getChildFile(prefix + "-" + juce::String(int(getpid())) + "-"
                      + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()));
}
