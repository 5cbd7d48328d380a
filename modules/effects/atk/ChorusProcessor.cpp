/*
 * Has the host framework build an ATKChorusModule from the load data; Module() relies on that type
 * for its unchecked cast.
 */
#include "modules/effects/atk/ChorusProcessor.h"

#include "modules/effects/atk/ATKChorusModule.h"

ChorusProcessor::ChorusProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
    : ModuleHostProcessor(hostApi, "Chorus", hostId)
{
    BuildModule<ATKChorusModule>(data);
}

ATKChorusModule& ChorusProcessor::Module()
{
    return *static_cast<ATKChorusModule*>(GetModule());
}
