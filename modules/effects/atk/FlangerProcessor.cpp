/*
 * Has the host framework build an MDAFlangerModule from the load data; Module() relies on that
 * type for its unchecked cast.
 */
#include "modules/effects/atk/FlangerProcessor.h"

#include "modules/effects/atk/MDAFlangerModule.h"

FlangerProcessor::FlangerProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
    : ModuleHostProcessor(hostApi, "Flanger", hostId)
{
    BuildModule<MDAFlangerModule>(data);
}

MDAFlangerModule& FlangerProcessor::Module()
{
    return *static_cast<MDAFlangerModule*>(GetModule());
}
