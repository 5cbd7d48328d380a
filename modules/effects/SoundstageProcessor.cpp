/*
 * Hosts the Soundstage module under kName; Module() relies on the constructor having built that
 * type, since its cast checks nothing.
 */
#include "modules/effects/SoundstageProcessor.h"

#include "modules/effects/SoundstageModule.h"

SoundstageProcessor::SoundstageProcessor(ModuleAPI& hostApi, int hostId) : ModuleHostProcessor(hostApi, kName, hostId)
{
    BuildModule<Soundstage::SoundstageModule>();
}

Soundstage::SoundstageModule& SoundstageProcessor::Module()
{
    return *static_cast<Soundstage::SoundstageModule*>(GetModule());
}
