/*
 * Has the host framework build a PreAmpModule with the triode stage type; Module() relies on that
 * type for its cast.
 */
#include "modules/effects/atk/TubeAmpProcessor.h"

#include "modules/effects/atk/PreAmpModule.h"

TubeAmpProcessor::TubeAmpProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
    : ModuleHostProcessor(hostApi, "Tube Amp", hostId)
{
    BuildModule<PreAmpModule>(AmpSetup::kTriodeStage, data);
}

PreAmpModule& TubeAmpProcessor::Module()
{
    return *static_cast<PreAmpModule*>(GetModule());
}
