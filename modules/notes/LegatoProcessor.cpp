/*
 * Builds the LegatoModule once, in the constructor, which is what makes the static cast in
 * Module() valid.
 */
#include "modules/notes/LegatoProcessor.h"

#include "modules/notes/LegatoModule.h"

LegatoProcessor::LegatoProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
    : ModuleHostProcessor(hostApi, kName, kName, hostId)
{
    BuildModule<LegatoModule>(data);
}

LegatoModule& LegatoProcessor::Module()
{
    return *static_cast<LegatoModule*>(GetModule());
}
