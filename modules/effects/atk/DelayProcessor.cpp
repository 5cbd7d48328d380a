/*
 * Has the host framework build an ATKDelayModule from the load data; Module() relies on that for
 * its cast.
 */
#include "modules/effects/atk/DelayProcessor.h"

#include "modules/effects/atk/ATKDelayModule.h"

DelayProcessor::DelayProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
    : ModuleHostProcessor(hostApi, "Delay", hostId)
{
    BuildModule<ATKDelayModule>(data);
}

ATKDelayModule& DelayProcessor::Module()
{
    return *static_cast<ATKDelayModule*>(GetModule());
}
