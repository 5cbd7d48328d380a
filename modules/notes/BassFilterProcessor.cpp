/*
 * Builds the processor's single BassFilterModule from the load data; the unchecked cast in Module
 * relies on that exact type.
 */
#include "modules/notes/BassFilterProcessor.h"

#include "modules/notes/BassFilterModule.h"

BassFilterProcessor::BassFilterProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
    : ModuleHostProcessor(hostApi, kName, kName, hostId)
{
    BuildModule<BassFilterModule>(data);
}

BassFilterModule& BassFilterProcessor::Module()
{
    return *static_cast<BassFilterModule*>(GetModule());
}
