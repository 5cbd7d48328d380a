#pragma once
// Helpers of the older-patch import that need no interface: guarded reading of the file and of
// the base-64 module states it carries.

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <vector>

namespace opatch
{
// Older patches are a few kilobytes; anything larger is not one.
constexpr juce::int64 kMaxFileBytes = 16 * 1024 * 1024;
// The format is two levels deep; deeper nesting is refused before the recursive XML parser sees it.
constexpr int kMaxNesting = 64;

// True when the XML text nests elements no deeper than kMaxNesting.
bool NestingIsShallow(const juce::String& text);
// The parsed document, or null when the file is too large, too deep or not XML.
std::unique_ptr<juce::XmlElement> ReadDocument(const juce::File& file);
// A state text longer than 2 characters in JUCE's base-64 form ("<size>.<characters>") into
// bytes. False (and out empty) for short texts and for a declared size that is negative, not a
// number or more than the characters can hold.
bool DecodeState(const juce::String& text, juce::MemoryBlock& out);
// The module types the document names (its note modules, instrument and effects), for making
// their hosted plug-ins before the player lock is taken.
std::vector<std::string> ModuleTypes(const juce::XmlElement& document);
} // namespace opatch

namespace opatch
{
inline const char* const kNotFound = ".opatch file not found";
inline const char* const kUnreadable = ".opatch file couldnt be read";
inline const char* const kNoDocument = "Could not parse .opatch file";
} // namespace opatch
