#pragma once
// Hosted plug-in instances made ahead of a rack change. Creating a hosted plug-in waits for the
// message thread; a loader that holds the player lock must not wait for it, since the message
// thread may itself be waiting for that lock (a host asking for the state). So the loader makes
// the instances a patch needs first, without the lock, and the factory takes them from here.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>
#include <vector>

class VoderirEngine;

namespace prepared_plugins
{
// True when a description is created through the engine's plug-in formats (it waits for the
// message thread when created anywhere else).
bool IsHosted(VoderirEngine& engine, const juce::PluginDescription& description);

// Makes a hosted plug-in's instance. Off the message thread it waits for the message thread, but
// gives up once the engine's owner is ending (Abort): a waiting loader never holds up the end of
// the instance whose message thread it waits for.
std::unique_ptr<juce::AudioPluginInstance> Create(VoderirEngine& engine, const juce::PluginDescription& description,
                                                  double rate, int blockSize, juce::String& error);
// From now on every creation for engine gives up; Forget clears that once the engine is gone.
void Abort(VoderirEngine& engine);
void Forget(const VoderirEngine* engine);

// Keeps an instance made for engine until a load takes it; a null instance keeps the failure, so
// that the load does not try again under its lock.
void Put(VoderirEngine& engine, const juce::PluginDescription& description,
         std::unique_ptr<juce::AudioPluginInstance> instance);
// The instance made ahead for this description (null when that failed); prepared tells whether
// one was made ahead at all.
std::unique_ptr<juce::AudioPluginInstance> Take(VoderirEngine& engine, const juce::PluginDescription& description,
                                                bool& prepared);
// Every instance still kept for engine (a load that did not use them).
std::vector<std::unique_ptr<juce::AudioPluginInstance>> TakeAll(VoderirEngine& engine);

// For the duration of a load: makes the instances of the hosted plug-ins among descriptions
// (off the player lock), and releases whatever the load did not take.
class Scope
{
public:
    Scope(VoderirEngine& engine, const std::vector<juce::PluginDescription>& descriptions);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    VoderirEngine& engine;
};
} // namespace prepared_plugins
