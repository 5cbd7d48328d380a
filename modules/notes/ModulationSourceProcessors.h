#pragma once
// The rack processors of the modulation sources and the on-screen keyboard: each builds its module
// on the processor's own module API under the module's type name.

#include "modules/framework/ModuleHostProcessor.h"
#include "modules/notes/KeyboardModule.h"
#include "modules/notes/ModulatorsModule.h"
#include "modules/notes/XYPadModule.h"

class KeyboardProcessor final : public ModuleHostProcessor
{
public:
    static constexpr const char* kName = "Keyboard";

    KeyboardProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
        : ModuleHostProcessor(hostApi, kName, kName, hostId)
    {
        BuildModule<KeyboardModule>(data);
    }

    KeyboardModule& Module() { return *static_cast<KeyboardModule*>(GetModule()); }
};

class ModulatorsProcessor final : public ModuleHostProcessor
{
public:
    static constexpr const char* kName = "Modulators";

    ModulatorsProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
        : ModuleHostProcessor(hostApi, kName, kName, hostId)
    {
        BuildModule<ModulatorsModule>(data);
    }

    ModulatorsModule& Module() { return *static_cast<ModulatorsModule*>(GetModule()); }
};

// The pad keeps no state: its module is built from the module API alone.
class XYPadProcessor final : public ModuleHostProcessor
{
public:
    static constexpr const char* kName = "XY Pad";

    XYPadProcessor(ModuleAPI& hostApi, int hostId) : ModuleHostProcessor(hostApi, kName, kName, hostId)
    {
        BuildModule<XYPadModule>();
    }

    XYPadModule& Module() { return *static_cast<XYPadModule*>(GetModule()); }
};
