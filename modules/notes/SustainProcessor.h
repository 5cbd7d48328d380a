#pragma once
// The rack processors of the sustain module: "Sustain"/"Sustainer" and "Freeze" build the same
// module and differ only in name.

#include "modules/framework/ModuleHostProcessor.h"

#include <memory>

struct LoadData;
class SustainModule;

class SustainProcessor : public ModuleHostProcessor
{
public:
    static constexpr const char* kName = "Sustainer";

    SustainProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data);

    // The factory's maker for the rows "Sustain" and "Sustainer".
    static std::shared_ptr<SustainProcessor> Make(ModuleAPI& hostApi, int hostId, const LoadData& data);

    SustainModule& Module();

protected:
    SustainProcessor(ModuleAPI& hostApi, const char* name, int hostId, const LoadData& data);
};

class FreezeProcessor : public SustainProcessor
{
public:
    static constexpr const char* kName = "Freeze";

    FreezeProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data);

    // The factory's maker for the row "Freeze".
    static std::shared_ptr<FreezeProcessor> Make(ModuleAPI& hostApi, int hostId, const LoadData& data);
};
