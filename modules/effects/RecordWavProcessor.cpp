/*
 * Hosts a RecordWavModule made with the caller's clock; Module() casts unchecked, so it must name
 * the type built here.
 */
#include "modules/effects/RecordWavProcessor.h"

RecordWavProcessor::RecordWavProcessor(ModuleAPI& hostApi, int hostId, RecordWavModule::Clock clock)
    : ModuleHostProcessor(hostApi, "Record Wav", hostId)
{
    BuildModule<RecordWavModule>(clock);
}

RecordWavModule& RecordWavProcessor::Module()
{
    return *static_cast<RecordWavModule*>(GetModule());
}
