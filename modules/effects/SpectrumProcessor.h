#pragma once
// The rack processor of the "Spectrum" display; it keeps no state in a patch.

#include "modules/framework/ModuleHostProcessor.h"

class SpectrumModule;

class SpectrumProcessor : public ModuleHostProcessor
{
public:
    static constexpr const char* kName = "Spectrum";

    SpectrumProcessor(ModuleAPI& hostApi, int hostId);

    SpectrumModule& Module();
};
