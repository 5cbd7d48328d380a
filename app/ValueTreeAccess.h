#pragma once
// Settings kept as children of a ValueTree, each child's "value" property holding the setting (the
// form older patch files take once converted). A missing child reads as the default; a writer
// creates the child when it is missing.

#include <juce_data_structures/juce_data_structures.h>

juce::String ReadValueTreeString(const juce::ValueTree& tree, const juce::String& key, const juce::String& fallback);
// The child named key + "-64".
juce::String ReadValueTreeString64(const juce::ValueTree& tree, const juce::String& key, const juce::String& fallback);
// Numbers: text that is not a finite number reads as the default; integers are limited to their type's range.
int ReadValueTreeInt(const juce::ValueTree& tree, const juce::String& key, int fallback);
juce::int64 ReadValueTreeInt64(const juce::ValueTree& tree, const juce::String& key, juce::int64 fallback);
double ReadValueTreeDouble(const juce::ValueTree& tree, const juce::String& key, double fallback);

void WriteValueTreeInt(juce::ValueTree& tree, const juce::String& key, int value);
void WriteValueTreeInt64(juce::ValueTree& tree, const juce::String& key, juce::int64 value);
void WriteValueTreeDouble(juce::ValueTree& tree, const juce::String& key, double value);
void WriteValueTreeString(juce::ValueTree& tree, const juce::String& key, const juce::String& value);
// Sets key + "-64", and key + "-32" as well when both is set.
void WriteValueTreeText(juce::ValueTree& tree, const juce::String& key, const juce::String& text, bool both);
