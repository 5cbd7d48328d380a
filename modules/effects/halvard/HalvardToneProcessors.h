#pragma once
// The rack processors of "Harmonics", "Bow MOD" and "Whammy", each named after its module.

#include "modules/framework/ModuleHostProcessor.h"

struct LoadData;
class HalvardHarmonicsModule;
class HalvardRoamModule;
class HalvardWhammyModule;

// A processor named kName hosting one Module built from the slot's load data.
template <typename Module>
class HalvardToneProcessor : public ModuleHostProcessor
{
public:
    HalvardToneProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data, const char* name)
        : ModuleHostProcessor(hostApi, name, hostId)
    {
        BuildModule<Module>(data);
    }

    Module& GetToneModule() { return *static_cast<Module*>(GetModule()); }
};

class HalvardHarmonicsProcessor : public HalvardToneProcessor<HalvardHarmonicsModule>
{
public:
    static constexpr const char* kName = "Harmonics";
    HalvardHarmonicsProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data);
};

class HalvardRoamProcessor : public HalvardToneProcessor<HalvardRoamModule>
{
public:
    static constexpr const char* kName = "Bow MOD";
    HalvardRoamProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data);
};

class HalvardWhammyProcessor : public HalvardToneProcessor<HalvardWhammyModule>
{
public:
    static constexpr const char* kName = "Whammy";
    HalvardWhammyProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data);
};
