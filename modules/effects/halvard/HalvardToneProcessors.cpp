/*
 * Each constructor passes its own kName to the base template, which builds the module there; these
 * bodies need the module types complete, while the header only forward-declares them.
 */
#include "modules/effects/halvard/HalvardToneProcessors.h"

#include "modules/effects/halvard/HalvardToneModules.h"

HalvardHarmonicsProcessor::HalvardHarmonicsProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
    : HalvardToneProcessor(hostApi, hostId, data, kName)
{
}

HalvardRoamProcessor::HalvardRoamProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
    : HalvardToneProcessor(hostApi, hostId, data, kName)
{
}

HalvardWhammyProcessor::HalvardWhammyProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
    : HalvardToneProcessor(hostApi, hostId, data, kName)
{
}
