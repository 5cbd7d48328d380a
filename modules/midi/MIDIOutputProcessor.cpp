#include "modules/midi/MIDIOutputProcessor.h"

#include "modules/midi/MIDIOutputModule.h"

MIDIOutputProcessor::MIDIOutputProcessor(ModuleAPI& hostApi, VoderirEngine& engine, int hostId, const LoadData& data)
    : ModuleHostProcessor(hostApi, kName, kName, hostId)
{
    BuildModule<MIDIOutputModule>(engine, data);
}

MIDIOutputModule& MIDIOutputProcessor::Module()
{
    return *static_cast<MIDIOutputModule*>(GetModule());
}
