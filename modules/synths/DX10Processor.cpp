/*
 * Hosts the DX10 synth module in the rack, building it from the saved data during construction.
 */
#include "modules/synths/DX10Processor.h"

#include "modules/synths/DX10SynthModule.h"

DX10Processor::DX10Processor(ModuleAPI& hostApi, int hostId, const LoadData& data)
    : ModuleHostProcessor(hostApi, "DX10 FM Synth", hostId)
{
    BuildModule<DX10SynthModule>(data);
}

DX10SynthModule& DX10Processor::Module()
{
    // The unchecked cast relies on the constructor building exactly this module type.
    return *static_cast<DX10SynthModule*>(GetModule());
}

std::shared_ptr<Processor2> MakeDX10Processor(ModuleAPI& hostApi, int hostId, const LoadData& data)
{
    return std::make_shared<DX10Processor>(hostApi, hostId, data);
}
