#pragma once
// The forms in which a hosted plug-in's state is named in a patch's text: an inline block in JUCE's
// base-64 form ("<byte count>.<characters>") or the name of a file in the archive's module folder.
// Both come from outside, so they are checked before anything is decoded or opened.

#include <juce_core/juce_core.h>

#include <string>

namespace plugin_state
{
// A name with no folder part and no way out of the folder.
bool IsBareFileName(const std::string& name);

// Decodes an inline block. False (out untouched) unless the count is a plain decimal number whose
// size matches the characters, and every character belongs to the encoding.
bool DecodeInline(const std::string& text, juce::MemoryBlock& out);
}
