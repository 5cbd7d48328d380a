/*
 * Builds the hosted module during construction, so Module() has an object to return from then on.
 */
#include "ui/patches/PatchSettingsProcessor.h"

#include "ui/patches/PatchSettingsModule.h"

PatchSettingsProcessor::PatchSettingsProcessor(ModuleAPI& hostApi, VoderirEngine& engine, int hostId, const LoadData& data)
    : ModuleHostProcessor(hostApi, kName, kName, hostId)
{
    module = &BuildModule<PatchSettingsModule>(engine, data);
}
