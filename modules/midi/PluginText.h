#pragma once
// Text a hosted plug-in reports (program, parameter and group names, value texts) made fit for
// the panel: valid UTF-8, every byte that starts no valid sequence shown as '?', control
// characters as blanks, cut to whole characters.

#include <juce_core/juce_core.h>

#include <string>

namespace plugin_text
{
std::string Displayable(const juce::String& text, int maxCharacters);
// A knob label as the patch text stores it in double quotes: no quote or line break inside.
std::string StorableLabel(const std::string& label);
}
