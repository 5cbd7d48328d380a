#pragma once
// The rack processor "MIDI Output": one MIDIOutputModule on the processor's own module API.

#include "modules/framework/ModuleHostProcessor.h"

struct LoadData;
class MIDIOutputModule;
class VoderirEngine;

class MIDIOutputProcessor : public ModuleHostProcessor
{
public:
    static constexpr const char* kName = "MIDI Output";

    MIDIOutputProcessor(ModuleAPI& hostApi, VoderirEngine& engine, int hostId, const LoadData& data);

    MIDIOutputModule& Module();
};
