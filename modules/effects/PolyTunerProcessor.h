#pragma once
// The rack processor of the "Poly Tuner" module; it keeps no state in a patch.

#include "modules/framework/ModuleHostProcessor.h"

#include <memory>

class PolyTunerModule;

class PolyTunerProcessor : public ModuleHostProcessor
{
public:
    static constexpr const char* kName = "Poly Tuner";

    PolyTunerProcessor(ModuleAPI& hostApi, int hostId);

    // The factory's maker for the row "Poly Tuner".
    static std::shared_ptr<PolyTunerProcessor> Make(ModuleAPI& hostApi, int hostId);

    PolyTunerModule& Module();
};
