#pragma once
// The rack processors of the bass and violin trackers: "Grumbel 2" (bass), "Corvane" (cello and
// violin) and "Tessaly", which builds the cello and violin tracker too.
#include "modules/framework/ModuleHostProcessor.h"
#include "tracker/modules/BaseTrackerModule.h"

class BaseTrackerProcessor : public ModuleHostProcessor
{
public:
    BaseTrackerModule& Module() { return *static_cast<BaseTrackerModule*>(GetModule()); }

protected:
    BaseTrackerProcessor(ModuleAPI& hostApi, const char* name, int hostId)
        : ModuleHostProcessor(hostApi, name, juce::String(), hostId)
    {
    }
};

class Grumbel2Processor : public BaseTrackerProcessor
{
public:
    Grumbel2Processor(ModuleAPI& hostApi, int hostId) : BaseTrackerProcessor(hostApi, "Grumbel 2", hostId)
    {
        BuildModule<Grumbel2Module>();
    }
};

class Fiorel1Processor : public BaseTrackerProcessor
{
public:
    Fiorel1Processor(ModuleAPI& hostApi, int hostId) : BaseTrackerProcessor(hostApi, "Corvane", hostId)
    {
        BuildModule<Fiorel1Module>();
    }
};

class TessalyProcessor : public BaseTrackerProcessor
{
public:
    TessalyProcessor(ModuleAPI& hostApi, int hostId) : BaseTrackerProcessor(hostApi, "Tessaly", hostId)
    {
        BuildModule<Fiorel1Module>();
    }
};
