/*
 * Builds a ChromaticModule in the constructor, which is what lets Module() cast the held module to
 * that type.
 */
#include "modules/notes/ChromaticProcessor.h"

#include "modules/notes/ChromaticModule.h"

ChromaticProcessor::ChromaticProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
    : ModuleHostProcessor(hostApi, kName, kName, hostId)
{
    BuildModule<ChromaticModule>(data);
}

ChromaticModule& ChromaticProcessor::Module()
{
    return *static_cast<ChromaticModule*>(GetModule());
}
