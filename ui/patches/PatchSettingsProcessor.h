#pragma once
// The rack processor "Patch Settings" that hosts the top panel's module.

#include "modules/framework/ModuleHostProcessor.h"

class PatchSettingsModule;
class VoderirEngine;
struct LoadData;

class PatchSettingsProcessor : public ModuleHostProcessor
{
public:
    static constexpr const char* kName = "Patch Settings";
    PatchSettingsProcessor(ModuleAPI& hostApi, VoderirEngine& engine, int hostId, const LoadData& data);

    PatchSettingsModule& Module() { return *module; }

private:
    PatchSettingsModule* module = nullptr;
};
