#pragma once
// The rack processor of the "Gain" module.

#include "modules/framework/ModuleHostProcessor.h"

#include <memory>

struct LoadData;
class GainModule;

class GainProcessor : public ModuleHostProcessor
{
public:
    GainProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data);

    GainModule& Module();
};

// The factory row's maker.
std::shared_ptr<Processor2> MakeGainProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data);
