/*
 * Builds the JX10 module with its saved data inside a rack processor and hands the processor out
 * as a shared Processor2.
 */
#include "modules/synths/JX10Processor.h"

#include "modules/synths/JX10SynthModule.h"

JX10Processor::JX10Processor(ModuleAPI& hostApi, int hostId, const LoadData& data)
    : ModuleHostProcessor(hostApi, "JX10 AM Synth", hostId)
{
    BuildModule<JX10SynthModule>(data);
}

JX10SynthModule& JX10Processor::Module()
{
    // The cast is unchecked; it holds because the constructor builds a JX10SynthModule.
    return *static_cast<JX10SynthModule*>(GetModule());
}

std::shared_ptr<Processor2> MakeJX10Processor(ModuleAPI& hostApi, int hostId, const LoadData& data)
{
    return std::make_shared<JX10Processor>(hostApi, hostId, data);
}
