#pragma once
// The catalogue: the engine's plug-in lists filled with the built-in modules, controller
// presets, built-in synthesizers and effects, skins, scanned plug-ins and SFZ sample banks.

#include <juce_audio_processors/juce_audio_processors.h>

class ModuleAPI;
class VoderirEngine;

// Rebuilds every list of the engine (list 3 is refreshed in place). Message thread.
void BuildPluginList(ModuleAPI& api, VoderirEngine& engine);
// The note and control module entries.
void AddBuiltInDescriptions(juce::KnownPluginList& list);
// Adds in order (the list's own add puts new entries first); a duplicate replaces its entry in place.
void AppendPluginsInOrder(juce::KnownPluginList& list, const juce::Array<juce::PluginDescription>& added);
void AddBuiltInDescription(juce::KnownPluginList& list, const juce::String& name, const juce::String& manufacturer,
                           const juce::String& help);
// At most kMaxSfzBanks ".sfz" files of the data folder's "Instruments" folder.
void ScanSfzBanks(juce::KnownPluginList& list, ModuleAPI& api);
constexpr int kMaxSfzBanks = 1000;
// The plug-in scan's result files in the data folder's "Plugins" folder whose names match pattern.
void ReadPluginListFiles(juce::KnownPluginList& list, const juce::String& pattern);
