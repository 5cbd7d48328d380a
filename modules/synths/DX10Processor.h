#pragma once
// The rack processor of the built-in FM synth ("DX10 FM Synth", also made for "mda DX10").

#include "modules/framework/ModuleHostProcessor.h"

#include <memory>

struct LoadData;
class DX10SynthModule;

class DX10Processor : public ModuleHostProcessor
{
public:
    DX10Processor(ModuleAPI& hostApi, int hostId, const LoadData& data);

    DX10SynthModule& Module();
};

// The factory row's maker.
std::shared_ptr<Processor2> MakeDX10Processor(ModuleAPI& hostApi, int hostId, const LoadData& data);
