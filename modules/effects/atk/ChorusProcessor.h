#pragma once
// The rack processor of the "Chorus" module.

#include "modules/framework/LoadData.h"
#include "modules/framework/ModuleHostProcessor.h"

class ATKChorusModule;

class ChorusProcessor : public ModuleHostProcessor
{
public:
    ChorusProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data = {});

    ATKChorusModule& Module();
};
