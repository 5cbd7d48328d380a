#pragma once
// The rack processor of the "Latency Measure" module; it keeps no state in a patch and its panel
// carries no title.

#include "modules/framework/ModuleHostProcessor.h"

class LatencyMeasureModule;

class LatencyMeasureProcessor : public ModuleHostProcessor
{
public:
    static constexpr const char* kName = "Latency Measure";

    LatencyMeasureProcessor(ModuleAPI& hostApi, int hostId);

    LatencyMeasureModule& Module();
};
