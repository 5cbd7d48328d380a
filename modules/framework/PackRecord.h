#pragma once
// Which packs were last unpacked into a folder, by name and content, kept in a small hidden file
// there. Packs are fetched again at every start (the ZIP file is removed after unpacking); the
// record keeps an unchanged pack from being unpacked over what the user changed since.

#include <juce_core/juce_core.h>

namespace PackRecord
{
// The name of the record file in a pack's folder.
inline constexpr const char* kFileName = ".unpacked-packs";
// True when the record names this pack's file name with this content.
bool IsUnpacked(const juce::File& pack);
// Notes the pack's name and content (replacing what was noted under its name).
bool NoteUnpacked(const juce::File& pack);
}
