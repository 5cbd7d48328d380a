#pragma once
// The rack processor of the "Delay" module.

#include "modules/framework/ModuleHostProcessor.h"

class ATKDelayModule;

class DelayProcessor : public ModuleHostProcessor
{
public:
    DelayProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data);

    ATKDelayModule& Module();
};
