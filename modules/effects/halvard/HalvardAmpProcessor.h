#pragma once
// The rack processor of "Halvard AMP" (also made for the amp extension's plug-in identifier).

#include "modules/framework/ModuleHostProcessor.h"

class HalvardAmp2Module;

class HalvardAmpProcessor : public ModuleHostProcessor
{
public:
    static constexpr const char* kName = "Halvard AMP";
    static constexpr const char* kPluginIdentifier = "AudioUnit:Effects/aumf,HA10,VelM";

    HalvardAmpProcessor(ModuleAPI& hostApi, int hostId);

    HalvardAmp2Module& Module();
};
