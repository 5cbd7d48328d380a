#pragma once
// The program's processor as the standalone program makes it, prepared for 44.1 kHz and 128-sample
// blocks: the rig of the tests that play audio through its rack. HOME must point at a temporary
// folder.

#include "app/St2AudioProcessor.h"
#include "engine/VoderirEngine.h"
#include "engine/VoderirPlayer.h"

#include <memory>

struct ProcessorRack
{
    static constexpr int kBlock = 128;
    std::unique_ptr<St2AudioProcessor> processor;

    ProcessorRack()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<St2AudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        processor->prepareToPlay(44100, kBlock);
    }
    StrandelInterface& Interface() { return processor->GetInterface(); }
    VoderirPlayer& Player() { return *Interface().GetEngine().GetPlayer(0); }
};
