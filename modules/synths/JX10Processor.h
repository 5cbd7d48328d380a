#pragma once
// The rack processor of the built-in subtractive synth ("JX10 AM Synth", also made for "mda JX10").

#include "modules/framework/ModuleHostProcessor.h"

#include <memory>

struct LoadData;
class JX10SynthModule;

class JX10Processor : public ModuleHostProcessor
{
public:
    JX10Processor(ModuleAPI& hostApi, int hostId, const LoadData& data);

    JX10SynthModule& Module();
};

// The factory row's maker.
std::shared_ptr<Processor2> MakeJX10Processor(ModuleAPI& hostApi, int hostId, const LoadData& data);
