#include "modules/effects/OverdriveProcessor.h"

#include "modules/effects/OverdriveModule.h"

OverdriveProcessor::OverdriveProcessor(ModuleAPI& hostApi, int hostId)
    : ModuleHostProcessor(hostApi, "Clean Drive", hostId)
{
    BuildModule<OverdriveModule>();
}

OverdriveModule& OverdriveProcessor::Module()
{
    return *static_cast<OverdriveModule*>(GetModule());
}
