#include "modules/effects/atk/ChorusProcessor.h"

#include "modules/effects/atk/ATKChorusModule.h"

ChorusProcessor::ChorusProcessor(ModuleAPI& hostApi, int hostId)
    : ModuleHostProcessor(hostApi, "Chorus", hostId)
{
    BuildModule<ATKChorusModule>();
}

ATKChorusModule& ChorusProcessor::Module()
{
    return *static_cast<ATKChorusModule*>(GetModule());
}
