/*
 * Hosts one vibrato module; the accessor's unchecked cast relies on the constructor having built
 * exactly that type.
 */
#include "modules/notes/VibratoProcessor.h"

#include "modules/notes/VibratoModule.h"

VibratoProcessor::VibratoProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
    : ModuleHostProcessor(hostApi, kName, kName, hostId)
{
    BuildModule<VibratoModule>(data);
}

VibratoModule& VibratoProcessor::Module()
{
    return *static_cast<VibratoModule*>(GetModule());
}
