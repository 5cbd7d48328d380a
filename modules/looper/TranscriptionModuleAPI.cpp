/*
 * Routes each call by slot: id 0 or the host id captured at construction reaches the member
 * arrays, and other slots fall through to SecretModuleAPI, except that flag writes for them are
 * dropped. Edits made through the edit table reach the processing table as a whole on
 * CommitModulations, while PostAudioEdit changes one row of both at once.
 */
#include "modules/looper/TranscriptionModuleAPI.h"

namespace LiveTracks
{
TranscriptionModuleAPI::TranscriptionModuleAPI(ModuleAPI& moduleApi)
    : SecretModuleAPI(moduleApi, moduleApi.GetHost()), ownHost(moduleApi.GetHost())
{
}

ModulationDesc* TranscriptionModuleAPI::GetRenderModulations(PluginHostID slot)
{
    return IsOwn(slot) ? edit.data() : SecretModuleAPI::GetRenderModulations(slot);
}

ModulationDesc* TranscriptionModuleAPI::GetProcessModulations(PluginHostID slot)
{
    return IsOwn(slot) ? process.data() : SecretModuleAPI::GetProcessModulations(slot);
}

int TranscriptionModuleAPI::GetParameterFlags(PluginHostID slot, int parameter)
{
    if (!IsOwn(slot))
        return SecretModuleAPI::GetParameterFlags(slot, parameter);
    return parameter >= 0 && parameter < kTableSize ? flags[size_t(parameter)] : 0;
}

void TranscriptionModuleAPI::SetParameterFlags(PluginHostID slot, int parameter, int value)
{
    if (!IsOwn(slot))
        return; // another slot's flags are not the re-tracker's to set
    if (parameter >= 0 && parameter < kTableSize)
        flags[size_t(parameter)] = value;
}

bool TranscriptionModuleAPI::PostAudioEdit(PluginHostID slot, int parameter, const ModulationDesc& descriptor)
{
    if (!IsOwn(slot))
        return SecretModuleAPI::PostAudioEdit(slot, parameter, descriptor);
    // For its own slot the valid rows are 0 to 99; parameter 100 is refused without touching a
    // table.
    if (parameter < 0 || parameter >= kTableSize)
        return false;
    // Both tables take the descriptor because a later commit copies edit over process, which would
    // bring back the old row if only process held the change.
    edit[size_t(parameter)] = process[size_t(parameter)] = descriptor;
    return true;
}

bool TranscriptionModuleAPI::CommitModulations()
{
    process = edit;
    return true;
}
} // namespace LiveTracks
