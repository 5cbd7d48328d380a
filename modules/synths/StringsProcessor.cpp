/*
 * Hosts a single StringsModule: the constructor builds it, and Module() returns it through an
 * unchecked cast that holds only while that type is built here.
 */
#include "modules/synths/StringsProcessor.h"

#include "modules/synths/StringsModule.h"

StringsProcessor::StringsProcessor(ModuleAPI& hostApi, int hostId)
    : ModuleHostProcessor(hostApi, kName, kName, hostId)
{
    BuildModule<StringsModule>();
}

std::shared_ptr<StringsProcessor> StringsProcessor::Make(ModuleAPI& hostApi, int hostId)
{
    return std::make_shared<StringsProcessor>(hostApi, hostId);
}

StringsModule& StringsProcessor::Module()
{
    return *static_cast<StringsModule*>(GetModule());
}
