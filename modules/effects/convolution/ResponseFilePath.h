#pragma once
// The file a stored or dropped impulse-response path names: absolute as it stands, relative to
// the working folder otherwise; none for an empty path.

#include <juce_core/juce_core.h>

#include <string>

juce::File ResponseFileFromPath(const std::string& path);
