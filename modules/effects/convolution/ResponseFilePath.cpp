#include "modules/effects/convolution/ResponseFilePath.h"

juce::File ResponseFileFromPath(const std::string& path)
{
    const juce::String p = juce::String::fromUTF8(path.c_str());
    if (p.isEmpty())
        return {};
    return juce::File::isAbsolutePath(p) ? juce::File(p) : juce::File::getCurrentWorkingDirectory().getChildFile(p);
}
