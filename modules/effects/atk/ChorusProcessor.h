#pragma once
// The rack processor of the "Chorus" module.

#include "modules/framework/ModuleHostProcessor.h"

class ATKChorusModule;

class ChorusProcessor : public ModuleHostProcessor
{
public:
    ChorusProcessor(ModuleAPI& hostApi, int hostId);

    ATKChorusModule& Module();
};
