#pragma once
// The rack processor of an SFZ sampler: the "Velmpler" row (no instrument) and every SFZ or
// consolidated CAF instrument file.

#include "modules/framework/ModuleHostProcessor.h"

namespace juce
{
class AudioFormatManager;
}
struct LoadData;
class SFZSamplerModule;

class SFZSamplerProcessor : public ModuleHostProcessor
{
public:
    // instrument: the file's path ("…/Kit.sfz", "…/Kit.caf"), empty for none.
    SFZSamplerProcessor(ModuleAPI& hostApi, int hostId, const juce::String& instrument, const LoadData& data,
                        juce::AudioFormatManager& formats);

    SFZSamplerModule& Module();
};
