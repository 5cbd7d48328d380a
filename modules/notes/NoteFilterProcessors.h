#pragma once
// The rack processors of the pitch, scale and strike filters: each builds its module on the
// processor's own module API under the module's type name.

#include "modules/framework/ModuleHostProcessor.h"
#include "modules/notes/PitchFilterModule.h"
#include "modules/notes/ScaleFilterModule.h"
#include "modules/notes/StrikeFilterModule.h"

template <typename FilterModule>
class NoteFilterProcessor : public ModuleHostProcessor
{
public:
    NoteFilterProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
        : ModuleHostProcessor(hostApi, FilterModule::kName, FilterModule::kName, hostId)
    {
        BuildModule<FilterModule>(data);
    }

    FilterModule& Module() { return *static_cast<FilterModule*>(GetModule()); }
};

class PitchFilterProcessor final : public NoteFilterProcessor<PitchFilterModule>
{
public:
    using NoteFilterProcessor::NoteFilterProcessor;
};

class ScaleFilterProcessor final : public NoteFilterProcessor<ScaleFilterModule>
{
public:
    using NoteFilterProcessor::NoteFilterProcessor;
};

class StrikeFilterProcessor final : public NoteFilterProcessor<StrikeFilterModule>
{
public:
    using NoteFilterProcessor::NoteFilterProcessor;
};
