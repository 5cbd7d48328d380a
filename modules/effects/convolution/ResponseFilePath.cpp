#include "modules/effects/convolution/ResponseFilePath.h"

#include "platform/SafeText.h"

juce::File ResponseFileFromPath(const std::string& path)
{
    // Paths come from patch texts and drops: bytes that are not UTF-8 must not reach JUCE as such.
    const juce::String p = strandel::TextFromBytes(path);
    if (p.isEmpty())
        return {};
    return juce::File::isAbsolutePath(p) ? juce::File(p) : juce::File::getCurrentWorkingDirectory().getChildFile(p);
}
