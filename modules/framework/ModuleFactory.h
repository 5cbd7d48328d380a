#pragma once
// Turns a plug-in description into a new rack processor: a built-in module by name, an external
// module library, a sample instrument, a skin or an external plug-in. Failures return null and
// leave a user-visible message in the error text.

#include <juce_core/juce_core.h>

#include <string>

class ModuleAPI;
class VoderirEngine;
class VSTHostProcessor;
struct LoadData;

namespace juce { class PluginDescription; }

// What every built-in row's maker receives.
struct BuiltInArguments
{
    ModuleAPI& api;
    VoderirEngine& engine;
    const LoadData& state;
    int host;
};

// The processor of the first row of the built-in name table that matches identifier; null when
// no row matches, or (with the not-available message in error) when that row's module is not
// part of this build.
VSTHostProcessor* CreateBuiltInProcessor(ModuleAPI& api, const juce::String& identifier, const LoadData* state,
                                         VoderirEngine& engine, int host, std::string& error);

// The processors that take the engine by name ("Mixer", "Reverb", "MIDI Device" ...); null when
// no such name, or the not-available message when its module is not part of this build.
VSTHostProcessor* CreateEngineProcessor(ModuleAPI& api, const juce::String& identifier, const LoadData& state,
                                        VoderirEngine& engine, int host, std::string& error, bool& matched);

// The whole factory; error must be empty on entry.
VSTHostProcessor* CreateProcessor(ModuleAPI* api, VoderirEngine& engine, const juce::PluginDescription& description,
                                  const LoadData* state, int host, std::string& error);

// The plug-in a skin's description draws for, when the skin's file names one the engine lists.
bool FindSkinnedPlugin(VoderirEngine& engine, const juce::PluginDescription& skin, juce::PluginDescription& found);

// Makes CreateProcessor the factory every slot holder uses.
void InstallModuleFactory();

// "The " + name + " module isn't available yet."
std::string NotAvailableMessage(const juce::String& name);

// Module libraries run only from the data folder's "Modules" folder or from a file the user
// picked; the picking code allows that one file here.
void AllowModuleLibrary(const juce::String& path);
bool IsModuleLibraryAllowed(const juce::String& path);
