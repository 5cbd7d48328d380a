#pragma once
// The rack processor of the "Flanger" module.

#include "modules/framework/LoadData.h"
#include "modules/framework/ModuleHostProcessor.h"

class MDAFlangerModule;

class FlangerProcessor : public ModuleHostProcessor
{
public:
    FlangerProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data = {});

    MDAFlangerModule& Module();
};
