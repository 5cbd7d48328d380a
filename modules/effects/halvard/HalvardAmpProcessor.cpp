/*
 * Builds its one module in the constructor, which is what lets Module() cast the host's pointer
 * without a check.
 */
#include "modules/effects/halvard/HalvardAmpProcessor.h"

#include "modules/effects/halvard/HalvardAmp2Module.h"

HalvardAmpProcessor::HalvardAmpProcessor(ModuleAPI& hostApi, int hostId) : ModuleHostProcessor(hostApi, kName, hostId)
{
    BuildModule<HalvardAmp2Module>();
}

HalvardAmp2Module& HalvardAmpProcessor::Module()
{
    return *static_cast<HalvardAmp2Module*>(GetModule());
}
