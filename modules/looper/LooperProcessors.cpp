/*
 * Builds two rack processors that differ only in name and module type; each constructor forwards
 * its load data unchanged to BuildModule.
 */
#include "modules/looper/LooperProcessors.h"

#include "modules/looper/LooperModules.h"

LooperProcessor::LooperProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
    : ModuleHostProcessor(hostApi, kName, kName, hostId)
{
    BuildModule<LooperModule>(data);
}

LiveTrackProcessor::LiveTrackProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
    : ModuleHostProcessor(hostApi, kName, kName, hostId)
{
    BuildModule<TrackModule>(data);
}
