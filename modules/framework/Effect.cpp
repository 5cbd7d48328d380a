/*
 * Describes a built-in effect in the form JUCE uses for plug-ins. Both name and fileOrIdentifier
 * get the identifier, while the display name appears only as descriptiveName; the remaining fields
 * are fixed.
 */
#include "modules/framework/Effect.h"

#include <juce_audio_processors/juce_audio_processors.h>

void Effect::GetDescription(juce::PluginDescription& d)
{
    d.name = identifier;
    d.fileOrIdentifier = identifier;
    d.descriptiveName = displayName;
    d.pluginFormatName = "Built-in";
    d.category = "Effects";
    d.manufacturerName = "Velmora";
    d.version = "1.0";
    d.lastFileModTime = juce::Time(2015, 1, 1, 1, 1, 0, 0, true); // months count from 0: 1 February
    d.isInstrument = false;
    d.numInputChannels = 2;
    d.numOutputChannels = 2;
    d.hasSharedContainer = false;
}
