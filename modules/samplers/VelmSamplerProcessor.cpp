/*
 * Creates the sampler module once, in the constructor, and hands it out by its concrete type.
 */
#include "modules/samplers/VelmSamplerProcessor.h"

#include "modules/samplers/VelmSamplerModule.h"

VelmSamplerProcessor::VelmSamplerProcessor(ModuleAPI& hostApi, int hostId, const juce::String& descriptionPath,
                                           juce::AudioFormatManager& formats)
    : ModuleHostProcessor(hostApi, descriptionPath, descriptionPath, hostId)
{
    BuildModule<VelmSamplerModule>(descriptionPath, formats);
}

VelmSamplerModule& VelmSamplerProcessor::Module()
{
    // The unchecked cast relies on the constructor having built exactly this module type.
    return *static_cast<VelmSamplerModule*>(GetModule());
}
