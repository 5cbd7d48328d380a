/*
 * Describes a built-in stereo instrument from its two stored names and restores a slot's saved
 * state, trying the state text before the binary entry.
 */
#include "modules/synths/Synth.h"

#include "modules/framework/LoadData.h"

#include <juce_audio_processors/juce_audio_processors.h>

Synth::Synth(std::string type, std::string display)
    : JUCEVSTHostProcessor(synthProcessor), typeName(std::move(type)), displayName(std::move(display))
{
}

void Synth::GetDescription(juce::PluginDescription& d)
{
    d.name = typeName;
    d.descriptiveName = displayName;
    d.pluginFormatName = "Built-in";
    d.category = "Synths";
    d.manufacturerName = "Velmora";
    d.version = "1.0";
    d.fileOrIdentifier = typeName;
    d.lastFileModTime = juce::Time(2016, 1, 1, 1, 1); // months count from 0: 1 February, local time
    d.isInstrument = true;
    d.numInputChannels = 0;
    d.numOutputChannels = 2;
    d.hasSharedContainer = false;
}

void Synth::Restore(const LoadData& data)
{
    // A tree that LoadState refuses falls through to the bytes, so a slot carrying both entries
    // can still be restored from the second.
    if (data.HasTree() && LoadState(data))
        return;
    if (data.HasBytes())
        LoadBinary(data.bytes->begin, data.bytes->Size());
}
