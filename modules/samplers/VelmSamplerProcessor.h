#pragma once
// The rack processor of an instrument description (a plug-in description of format
// "instrument"): its identifier and display name are the description's path.

#include "modules/framework/ModuleHostProcessor.h"

namespace juce
{
class AudioFormatManager;
}
class VelmSamplerModule;

class VelmSamplerProcessor : public ModuleHostProcessor
{
public:
    VelmSamplerProcessor(ModuleAPI& hostApi, int hostId, const juce::String& descriptionPath,
                         juce::AudioFormatManager& formats);

    VelmSamplerModule& Module();
};
