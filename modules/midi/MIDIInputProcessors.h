#pragma once
// The rack processors "MIDI Control" and "MIDI Device": each one MIDI input module on the
// processor's own module API.

#include "modules/framework/ModuleHostProcessor.h"

struct LoadData;
class MIDIControlModule;
class MIDIDeviceModule;
class VoderirEngine;

class MIDIControlProcessor : public ModuleHostProcessor
{
public:
    static constexpr const char* kName = "MIDI Control";

    MIDIControlProcessor(ModuleAPI& hostApi, VoderirEngine& engine, int hostId, const LoadData& data);

    MIDIControlModule& Module();
};

class MIDIDeviceProcessor : public ModuleHostProcessor
{
public:
    static constexpr const char* kName = "MIDI Device";

    MIDIDeviceProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data);

    MIDIDeviceModule& Module();
};
