/*
 * Hosts a PolyTunerModule built without load data; the constructor puts that type in place, so
 * Module() can cast unchecked, and Make hands out shared ownership.
 */
#include "modules/effects/PolyTunerProcessor.h"

#include "modules/effects/PolyTunerModule.h"

PolyTunerProcessor::PolyTunerProcessor(ModuleAPI& hostApi, int hostId)
    : ModuleHostProcessor(hostApi, kName, kName, hostId)
{
    BuildModule<PolyTunerModule>();
}

std::shared_ptr<PolyTunerProcessor> PolyTunerProcessor::Make(ModuleAPI& hostApi, int hostId)
{
    return std::make_shared<PolyTunerProcessor>(hostApi, hostId);
}

PolyTunerModule& PolyTunerProcessor::Module()
{
    return *static_cast<PolyTunerModule*>(GetModule());
}
