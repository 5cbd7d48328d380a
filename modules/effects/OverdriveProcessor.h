#pragma once
// The rack processor of the "Clean Drive" module.

#include "modules/framework/LoadData.h"
#include "modules/framework/ModuleHostProcessor.h"

class OverdriveModule;

class OverdriveProcessor : public ModuleHostProcessor
{
public:
    OverdriveProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data = {});

    OverdriveModule& Module();
};
