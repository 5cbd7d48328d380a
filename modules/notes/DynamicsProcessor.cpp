/*
 * Builds a DynamicsModule in the constructor, so that Module() can cast the held module to that
 * type.
 */
#include "modules/notes/DynamicsProcessor.h"

#include "modules/notes/DynamicsModule.h"

DynamicsProcessor::DynamicsProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
    : ModuleHostProcessor(hostApi, kName, kName, hostId)
{
    BuildModule<DynamicsModule>(data);
}

DynamicsModule& DynamicsProcessor::Module()
{
    return *static_cast<DynamicsModule*>(GetModule());
}
