/*
 * Wraps the two ladder filter modules as rack processors; the VA ladder is built without load
 * data, the other from it. Each Module() casts unchecked, relying on its constructor having built
 * that very type.
 */
#include "modules/synths/LadderFilterProcessors.h"

#include "modules/synths/VALadderModule.h"
#include "modules/synths/WernerMoogModule.h"

VALadderProcessor::VALadderProcessor(ModuleAPI& hostApi, int hostId)
    : ModuleHostProcessor(hostApi, "VA Ladder", "ZAVE Filter", hostId)
{
    BuildModule<VALadderModule>();
}

VALadderModule& VALadderProcessor::Module()
{
    return *static_cast<VALadderModule*>(GetModule());
}

SynthFilterProcessor::SynthFilterProcessor(ModuleAPI& hostApi, int hostId, const LoadData& data)
    : ModuleHostProcessor(hostApi, "ZAVE Filter", "ZAVE Filter", hostId)
{
    BuildModule<WernerMoogModule>(data);
}

WernerMoogModule& SynthFilterProcessor::Module()
{
    return *static_cast<WernerMoogModule*>(GetModule());
}
