/*
 * Builds the mixer module from its load data while the host processor is constructed, which is
 * what lets Module() cast the host's module without a check.
 */
#include "modules/effects/MixerProcessor.h"

#include "modules/effects/MixerModule.h"

MixerProcessor::MixerProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
    : ModuleHostProcessor(hostApi, "Mixer", "", hostId)
{
    BuildModule<Mixer::MixerModule>(data);
}

Mixer::MixerModule& MixerProcessor::Module()
{
    return *static_cast<Mixer::MixerModule*>(GetModule());
}

std::shared_ptr<Processor2> MakeMixerProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
{
    return std::make_shared<MixerProcessor>(hostApi, hostId, data);
}
