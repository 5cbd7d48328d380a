/*
 * Wraps a SustainModule in a rack processor under one of two names. Both public constructors end
 * in the protected one, which builds the module.
 */
#include "modules/notes/SustainProcessor.h"

#include "modules/notes/SustainModule.h"

SustainProcessor::SustainProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
    : SustainProcessor(hostApi, kName, hostId, data)
{
}

SustainProcessor::SustainProcessor(ModuleAPI& hostApi, const char* name, int hostId, const LoadData& data)
    : ModuleHostProcessor(hostApi, name, name, hostId)
{
    BuildModule<SustainModule>(data);
}

std::shared_ptr<SustainProcessor> SustainProcessor::Make(ModuleAPI& hostApi, int hostId, const LoadData& data)
{
    return std::make_shared<SustainProcessor>(hostApi, hostId, data);
}

SustainModule& SustainProcessor::Module()
{
    // The unchecked cast relies on the constructor having built a SustainModule; a subclass must
    // not put another module type in its place.
    return *static_cast<SustainModule*>(GetModule());
}

// This class's own kName hides the base's, so the shared constructor receives "Freeze".
FreezeProcessor::FreezeProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
    : SustainProcessor(hostApi, kName, hostId, data)
{
}

std::shared_ptr<FreezeProcessor> FreezeProcessor::Make(ModuleAPI& hostApi, int hostId, const LoadData& data)
{
    return std::make_shared<FreezeProcessor>(hostApi, hostId, data);
}
