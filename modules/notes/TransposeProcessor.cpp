/*
 * Wraps a TransposeModule in a rack processor, building it in the constructor.
 */
#include "modules/notes/TransposeProcessor.h"

#include "modules/notes/TransposeModule.h"

TransposeProcessor::TransposeProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
    : ModuleHostProcessor(hostApi, kName, kName, hostId)
{
    BuildModule<TransposeModule>(data);
}

std::shared_ptr<TransposeProcessor> TransposeProcessor::Make(ModuleAPI& hostApi, int hostId, const LoadData& data)
{
    return std::make_shared<TransposeProcessor>(hostApi, hostId, data);
}

TransposeModule& TransposeProcessor::Module()
{
    // The cast is unchecked and holds because the constructor builds exactly this module type.
    return *static_cast<TransposeModule*>(GetModule());
}
