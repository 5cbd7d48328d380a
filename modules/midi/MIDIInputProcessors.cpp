/*
 * Builds each rack processor around one module of its own kind. The unchecked casts in the
 * Module() methods rely on the type that the constructor passes to BuildModule, so the two must be
 * changed together.
 */
#include "modules/midi/MIDIInputProcessors.h"

#include "modules/midi/MIDIControlModule.h"
#include "modules/midi/MIDIDeviceModule.h"

MIDIControlProcessor::MIDIControlProcessor(ModuleAPI& hostApi, VoderirEngine& engine, int hostId, const LoadData& data)
    : ModuleHostProcessor(hostApi, kName, kName, hostId)
{
    BuildModule<MIDIControlModule>(engine, data);
}

MIDIControlModule& MIDIControlProcessor::Module()
{
    return *static_cast<MIDIControlModule*>(GetModule());
}

MIDIDeviceProcessor::MIDIDeviceProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
    : ModuleHostProcessor(hostApi, kName, kName, hostId)
{
    BuildModule<MIDIDeviceModule>(data);
}

MIDIDeviceModule& MIDIDeviceProcessor::Module()
{
    return *static_cast<MIDIDeviceModule*>(GetModule());
}
