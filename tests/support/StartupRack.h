#pragma once
// The plug-in's processor as a VST3 host makes it, with its start-up rack ("STRANDEL MINI") built
// by the message loop and its tracker set to a polyphony value: how the accuracy bench and the
// rack's snapshot test play audio into what a host runs. HOME must point at a temporary folder.
#include "app/St2AudioProcessor.h"
#include "engine/PluginManager.h"
#include "engine/VoderirEngine.h"
#include "engine/VoderirPlayer.h"
#include "support/HostedStrandel.h"
#include "tracker/modules/Strandel2Processor.h"

#include <memory>
#include <vector>

namespace startup_rack
{
struct Rack
{
    std::unique_ptr<St2AudioProcessor> processor;
    Strandel2Module* tracker = nullptr; // the tracker in slot 1, owned by the rack
};

// Null processor when the rack did not come up. polyphony: 0 MONOPHONIC, 0.5 POLYPHONIC NO BENDS,
// 1 POLYPHONIC EXPRESSIVE (the rack's own).
inline Rack Make(float polyphony, int rate = 44100, int block = 128)
{
    Rack rack;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_VST3);
    rack.processor = std::make_unique<St2AudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    rack.processor->prepareToPlay(rate, block);
    for (int i = 0; i < 400 && rack.tracker == nullptr; ++i)
    {
        hosted_strandel::Pump(50);
        if (auto* player = rack.processor->GetInterface().GetEngine().GetPlayer(0))
        {
            const juce::ScopedLock sl(player->GetPlayerLock());
            if (auto* t = dynamic_cast<Strandel2Processor*>(player->GetPluginManager(1)->GetProcessor().get()))
                rack.tracker = &t->Module();
        }
    }
    if (rack.tracker == nullptr)
    {
        rack.processor.reset();
        return rack;
    }
    hosted_strandel::Pump(200); // the rack's build and its mute cycle end
    ModuleAPI& api = rack.tracker->GetAPI();
    for (ModulationDesc* table : { api.GetProcessModulations(api.GetHost()), api.GetRenderModulations(api.GetHost()) })
        table[Strandel2Module::kPolyphony].SetValue(polyphony);
    api.CommitModulations();
    // The hops ask for the mode's set.
    hosted_strandel::PlayBlocks(*rack.processor, std::vector<float>(size_t(rate / 10), 0.0f), rate, block,
                                [](const juce::MidiMessage&, double) {});
    rack.tracker->WaitUntilSetReady(20000);
    return rack;
}
} // namespace startup_rack
