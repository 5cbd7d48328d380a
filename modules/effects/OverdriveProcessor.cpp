#include "modules/effects/OverdriveProcessor.h"

#include "modules/effects/OverdriveModule.h"

OverdriveProcessor::OverdriveProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
    : ModuleHostProcessor(hostApi, "Clean Drive", hostId)
{
    BuildModule<OverdriveModule>(data);
}

OverdriveModule& OverdriveProcessor::Module()
{
    return *static_cast<OverdriveModule*>(GetModule());
}
