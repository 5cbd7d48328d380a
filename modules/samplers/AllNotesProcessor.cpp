/*
 * Builds its AllNotesModule in the constructor, which is what lets Module cast the hosted module
 * to that type unchecked.
 */
#include "modules/samplers/AllNotesProcessor.h"

#include "modules/samplers/AllNotesModule.h"

AllNotesProcessor::AllNotesProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
    : ModuleHostProcessor(hostApi, "All Notes", hostId)
{
    BuildModule<AllNotesModule>(data);
}

AllNotesModule& AllNotesProcessor::Module()
{
    return *static_cast<AllNotesModule*>(GetModule());
}
