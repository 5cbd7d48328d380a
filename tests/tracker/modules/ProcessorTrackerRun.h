#pragma once
// The whole program with a tracker in slot 1 (the guitar tracker unless another is named), fed
// mono audio (on both input channels) in host blocks: how the end-to-end tests and benchmarks
// drive the tracker as a user would.
#include "app/St2AudioProcessor.h"
#include "engine/PluginManager.h"
#include "engine/VoderirEngine.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirPlayer.h"
#include "support/AllocationCounter.h"
#include "tracker/modules/BaseTrackerProcessors.h"
#include "tracker/modules/Strandel2Processor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

struct TrackerRun
{
    int rate = 44100, block = 256;
    bool threaded = false;
    float polyphony = 0.5f; // 0 MONOPHONIC, 0.5 POLYPHONIC NO BENDS, 1 POLYPHONIC EXPRESSIVE
    float switchTo = -1.0f; // a polyphony value set half way through, when not negative
    long* audioAllocations = nullptr; // heap allocations inside processBlock after the first blocks
    std::string module = "Strandel 3"; // the tracker created in slot 1 by name
    // With a receiver, a "Chain" holding a "MIDI Output" follows the tracker, and every MIDI
    // message the host gets arrives here with the seconds fed so far.
    std::function<void(const juce::MidiMessage&, double)> onMidi;
};

inline void SetPolyphony(Strandel2Module& module, float value)
{
    ModuleAPI& api = module.GetAPI();
    for (ModulationDesc* table : { api.GetProcessModulations(api.GetHost()), api.GetRenderModulations(api.GetHost()) })
        table[Strandel2Module::kPolyphony].SetValue(value);
    api.CommitModulations();
}

// Calls onFrame after every block with the tracker's output frame and the seconds fed so far.
inline void RunTrackerInProcessor(const std::vector<float>& audio, const TrackerRun& run,
                                  const std::function<void(const VoderirFrame&, double)>& onFrame)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    St2AudioProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    auto& itf = processor.GetInterface();
    itf.SetSetting("threading", run.threaded ? "multithreading" : "single");
    processor.prepareToPlay(run.rate, run.block);
    std::string error;
    itf.CreateModule(error, 1, run.module, {}, false);
    VoderirPlayer& player = *itf.GetEngine().GetPlayer(0);
    auto holder = player.GetPluginManager(1)->GetProcessor();
    auto* tracker = dynamic_cast<Strandel2Processor*>(holder.get());
    auto* baseTracker = dynamic_cast<BaseTrackerProcessor*>(holder.get());
    EXPECT_TRUE(tracker != nullptr || baseTracker != nullptr) << run.module << ": " << error;
    if (tracker == nullptr && baseTracker == nullptr)
        return;
    if (tracker != nullptr)
    {
        EXPECT_EQ(tracker->Module().IsThreaded(), run.threaded);
        SetPolyphony(tracker->Module(), run.polyphony);
    }
    if (run.onMidi)
    {
        constexpr int kOutputSlot = 6;
        EXPECT_EQ(itf.CreateModule(error, kOutputSlot, "MIDI Output", {}, false), "") << error;
        const int id = player.GetSlotInfo(kOutputSlot)->hostId.load();
        player.ChangeLayout([id](RackLayoutNode& root) {
            root.ClearChildren();
            root.InsertChild(0).InsertChild(0).SetValue(id);
        });
    }
    const auto output = [&]() -> const VoderirFrame& {
        return tracker != nullptr ? tracker->Module().OutputFrame() : baseTracker->Module().Stage().Output();
    };

    int blocks = 0;
    juce::AudioBuffer<float> buffer(2, run.block);
    juce::MidiBuffer midi;
    for (size_t start = 0; start + size_t(run.block) <= audio.size(); start += size_t(run.block))
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, audio.data() + start, run.block);
        if (tracker != nullptr && run.switchTo >= 0.0f && start <= audio.size() / 2
            && start + size_t(run.block) > audio.size() / 2)
            SetPolyphony(tracker->Module(), run.switchTo);
        if (run.audioAllocations != nullptr && ++blocks > 20)
        {
            allocation_counter::ScopedAllocationWatch watch;
            processor.processBlock(buffer, midi);
            *run.audioAllocations += watch.Count();
        }
        else
            processor.processBlock(buffer, midi);
        // The test stands in for a host that gives the threads their time: a rebuild takes longer
        // than a block, and the analysis thread gets its hops done.
        const double seconds = double(start + size_t(run.block)) / run.rate;
        if (run.onMidi)
            for (const auto meta : midi)
                run.onMidi(meta.getMessage(), seconds);
        midi.clear();
        if (tracker != nullptr)
        {
            Strandel2Module& module = tracker->Module();
            module.WaitUntilSetReady(10000);
            for (int i = 0; run.threaded && i < 200 && module.SamplesWaiting() >= 256; ++i)
                juce::Thread::sleep(1);
        }
        onFrame(output(), seconds);
    }
}
