#pragma once
// The type an external module library hands out (CreateVidoduModule returns one). Every module the
// program sees through it is a VoderirModule; this base only fixes the destructor's place.

class VidoduModule
{
public:
    virtual ~VidoduModule() = default;
};

class ModuleAPI;
struct LoadData;

// The entry points an external module library exports (by these names, with C linkage).
extern "C"
{
    using CreateVidoduModuleFunction = VidoduModule* (*)(ModuleAPI* api, const LoadData* loadData);
    using DestroyVidoduModuleFunction = void (*)(VidoduModule* module);
}
