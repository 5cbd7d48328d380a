#pragma once
// The rack processors "Retuning" (also made for "Microtonal") and "Temperament": both build the
// same RetuningModule on the processor's own module API.

#include "modules/framework/ModuleHostProcessor.h"
#include "modules/notes/RetuningModule.h"

template <const char* const& Name>
class RetuningHostProcessor : public ModuleHostProcessor
{
public:
    RetuningHostProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
        : ModuleHostProcessor(hostApi, Name, Name, hostId)
    {
        BuildModule<RetuningModule>(data);
    }

    RetuningModule& Module() { return *static_cast<RetuningModule*>(GetModule()); }
};

namespace retuning_names
{
inline constexpr const char* retuning = "Retuning";
inline constexpr const char* temperament = "Temperament";
}

class RetuningProcessor final : public RetuningHostProcessor<retuning_names::retuning>
{
public:
    using RetuningHostProcessor::RetuningHostProcessor;
};

class TemperamentProcessor final : public RetuningHostProcessor<retuning_names::temperament>
{
public:
    using RetuningHostProcessor::RetuningHostProcessor;
};
