#pragma once
// The per-plug-in metadata the interface keeps: a marked set, a value map and a flag map, keyed
// by plug-in name, each plug-in stored as one 6-byte record file (mark, int32 little-endian
// value, flag) in a folder of its own. Module-API callers read and write from any thread, so
// one lock guards the three maps.

#include <juce_core/juce_core.h>

#include <map>

class PluginMetadata
{
public:
    // Plug-in names come from third-party files: '/', '\\' and ".." become '_' so that a name can
    // neither climb out of the record folder nor name a sub-folder. Applied to every key.
    static juce::String SafeKey(const juce::String& name);
    // The record file of a plug-in: the safe name with its extension replaced by ".txt"; an
    // invalid file (juce::File()) when the result would not lie directly in folder.
    static juce::File RecordFile(const juce::File& folder, const juce::String& name);

    // Empties the maps and reads every "*.txt" record directly in folder; short or unreadable
    // files read as zeros past their end.
    void Load(const juce::File& folder);
    // Rewrites the record of name from the maps (fallback when it has no value); a file that
    // cannot be written is skipped.
    void Save(const juce::File& folder, const juce::String& name, int fallback) const;

    bool HasMark(const juce::String& name) const;
    int GetValue(const juce::String& name, int fallback) const;
    bool GetFlag(const juce::String& name) const;
    void SetMark(const juce::String& name, bool on);
    void SetValue(const juce::String& name, int value);
    void SetFlag(const juce::String& name, bool value);

private:
    juce::CriticalSection lock;
    std::map<juce::String, bool> marked; // only the keys matter
    std::map<juce::String, int> values;
    std::map<juce::String, bool> flags;
};
