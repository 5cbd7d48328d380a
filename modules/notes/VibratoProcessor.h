#pragma once
// The rack processor "Vibrato": one VibratoModule on the processor's own module API.

#include "modules/framework/ModuleHostProcessor.h"

struct LoadData;
class VibratoModule;

class VibratoProcessor : public ModuleHostProcessor
{
public:
    static constexpr const char* kName = "Vibrato";

    VibratoProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data);

    VibratoModule& Module();
};
