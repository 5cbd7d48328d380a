/*
 * Builds the CodeModule it hosts on construction; the unchecked cast in Module relies on that
 * type.
 */
#include "modules/framework/CodeProcessor.h"

#include "modules/framework/CodeModule.h"

CodeProcessor::CodeProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
    : ModuleHostProcessor(hostApi, kName, kName, hostId)
{
    BuildModule<CodeModule>(data);
}

CodeModule& CodeProcessor::Module()
{
    return *static_cast<CodeModule*>(GetModule());
}
