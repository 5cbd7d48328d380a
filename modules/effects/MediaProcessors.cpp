/*
 * Puts the media modules into rack processors. Each constructor passes its title and host id to
 * ModuleHostProcessor and then has BuildModule create the module, from saved state or, for a loop,
 * also from a file.
 */
#include "modules/effects/MediaProcessors.h"

#include "engine/VoderirEngine.h"
#include "modules/effects/BackingMediaModule.h"
#include "modules/effects/LoopMediaModule.h"

BackingTrackProcessor::BackingTrackProcessor(ModuleAPI& hostApi, VoderirEngine& engine, int hostId,
                                             const LoadData& data)
    : ModuleHostProcessor(hostApi, "Backing Track", hostId)
{
    BuildModule<BackingMediaModule>(&engine, data);
}

BackingMediaModule& BackingTrackProcessor::Module()
{
    // The cast is unchecked: it relies on the constructor building this type, and on GetModule not
    // being null.
    return *static_cast<BackingMediaModule*>(GetModule());
}

BackingLoopProcessor::BackingLoopProcessor(ModuleAPI& hostApi, VoderirEngine& engine, int hostId,
                                           const LoadData& data)
    : ModuleHostProcessor(hostApi, "Backing Loop", hostId)
{
    engine.GetAudioFormatManager();
    BuildModule<LoopMediaModule>(&engine, data);
}

BackingLoopProcessor::BackingLoopProcessor(ModuleAPI& hostApi, VoderirEngine& engine, int hostId,
                                           const juce::File& loop)
    : ModuleHostProcessor(hostApi, "Backing Loop", hostId)
{
    engine.GetAudioFormatManager();
    // Passing a juce::File selects the module's file constructor, which waits for the decode, so
    // this constructor does too.
    BuildModule<LoopMediaModule>(&engine, loop);
}

LoopMediaModule& BackingLoopProcessor::Module()
{
    return *static_cast<LoopMediaModule*>(GetModule());
}
