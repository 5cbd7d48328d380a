/*
 * Hosts a SpectrumModule; Module() casts without a check, so it must name the type the constructor
 * builds.
 */
#include "modules/effects/SpectrumProcessor.h"

#include "modules/effects/SpectrumModule.h"

SpectrumProcessor::SpectrumProcessor(ModuleAPI& hostApi, int hostId) : ModuleHostProcessor(hostApi, kName, hostId)
{
    BuildModule<SpectrumModule>();
}

SpectrumModule& SpectrumProcessor::Module()
{
    return *static_cast<SpectrumModule*>(GetModule());
}
