#pragma once
// The module API a Live Tracks re-tracker runs on while a stored audio file becomes a loop: its
// edit and processing tables, parameter flags and textures are its own, so the load writes none
// of the Live Tracks slot's rows, commits nothing of the rack and keeps no texture of the module.
// Every other service goes to the module's own API.

#include "modules/framework/SecretModuleAPI.h"

#include <array>

namespace LiveTracks
{
class TranscriptionModuleAPI : public SecretModuleAPI
{
public:
    static constexpr int kTableSize = 100;

    explicit TranscriptionModuleAPI(ModuleAPI& moduleApi);

    ModulationDesc* GetRenderModulations(PluginHostID slot) override; // 89
    ModulationDesc* GetProcessModulations(PluginHostID slot) override; // 90
    int GetParameterFlags(PluginHostID slot, int parameter) override; // 92
    void SetParameterFlags(PluginHostID slot, int parameter, int value) override; // 93
    // Brings the tracker's edits to its own processing table only.
    bool CommitModulations() override; // 98
    // Its own slot's changes act on its own tables, which the load alone uses.
    bool PostAudioEdit(PluginHostID slot, int parameter, const ModulationDesc& descriptor) override; // 110

private:
    bool IsOwn(PluginHostID slot) const { return slot.id == 0 || slot.id == ownHost; }

    int32_t ownHost;
    std::array<ModulationDesc, kTableSize> edit {}, process {};
    std::array<int, kTableSize> flags {};
};
} // namespace LiveTracks
