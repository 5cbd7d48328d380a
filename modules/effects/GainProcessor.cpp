/*
 * Hosts a GainModule in the rack, building it from the load data on construction.
 */
#include "modules/effects/GainProcessor.h"

#include "modules/effects/GainModule.h"

GainProcessor::GainProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
    : ModuleHostProcessor(hostApi, "Gain", hostId)
{
    BuildModule<GainModule>(data);
}

GainModule& GainProcessor::Module()
{
    // The cast relies on the constructor having built a GainModule.
    return *static_cast<GainModule*>(GetModule());
}

std::shared_ptr<Processor2> MakeGainProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
{
    return std::make_shared<GainProcessor>(hostApi, hostId, data);
}
