#pragma once
// The rack processors of the two ladder filter modules: "VA Ladder" (its description says
// "ZAVE Filter") and "ZAVE Filter".

#include "modules/framework/ModuleHostProcessor.h"

struct LoadData;
class VALadderModule;
class WernerMoogModule;

class VALadderProcessor : public ModuleHostProcessor
{
public:
    VALadderProcessor(ModuleAPI& hostApi, int hostId);

    VALadderModule& Module();
};

class SynthFilterProcessor : public ModuleHostProcessor
{
public:
    SynthFilterProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data);

    WernerMoogModule& Module();
};
