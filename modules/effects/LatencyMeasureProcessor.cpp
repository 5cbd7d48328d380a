/*
 * Hosts a LatencyMeasureModule in the rack, built without load data, and hands it out under its
 * own type.
 */
#include "modules/effects/LatencyMeasureProcessor.h"

#include "modules/effects/LatencyMeasureModule.h"

LatencyMeasureProcessor::LatencyMeasureProcessor(ModuleAPI& hostApi, int hostId)
    : ModuleHostProcessor(hostApi, kName, "", hostId)
{
    BuildModule<LatencyMeasureModule>();
}

LatencyMeasureModule& LatencyMeasureProcessor::Module()
{
    return *static_cast<LatencyMeasureModule*>(GetModule());
}
