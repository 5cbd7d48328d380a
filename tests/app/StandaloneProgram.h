#pragma once
// A standalone-type processor, tracking in one thread, that plays host blocks of one size through
// the rack it has loaded; the patches under test build on it.

#include "app/St2AudioProcessor.h"
#include "engine/PluginManager.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirEngine.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/framework/ModuleHostProcessor.h"
#include "support/FluidsynthRender.h"
#include "support/SignalPitch.h"
#include "tracker/modules/Strandel2Module.h"
#include "tracker/modules/Strandel2Processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace standalone_program
{
inline void Pump(int milliseconds)
{
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        mm->runDispatchLoopUntil(milliseconds);
    else
        juce::Thread::sleep(milliseconds);
}

inline double Peak(const float* s, size_t n)
{
    double peak = 0.0;
    for (size_t i = 0; i < n; ++i)
        peak = std::max(peak, double(std::abs(s[i])));
    return peak;
}

struct StandaloneProgram
{
    StandaloneProgram(int sampleRate, int blockSize) : rate(sampleRate), block(blockSize)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<St2AudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        Interface().SetSetting("threading", "single");
        processor->prepareToPlay(rate, block);
    }

    StrandelInterface& Interface() { return processor->GetInterface(); }
    VoderirPlayer& Player() { return *Interface().GetEngine().GetPlayer(0); }
    template <typename P>
    P* Slot(int slot)
    {
        return dynamic_cast<P*>(Player().GetPluginManager(slot)->GetProcessor().get());
    }
    Strandel2Module& Tracker() { return Slot<Strandel2Processor>(1)->Module(); }

    // Each module built in its slot and the rack laid out as [1, [the others in order]] when slot 1
    // (the tracker) is among them, else as [[all in order]].
    void BuildRack(const std::vector<std::pair<int, const char*>>& modules)
    {
        std::string error;
        for (const auto& [slot, type] : modules)
            EXPECT_EQ(Interface().CreateModule(error, slot, type, LoadData(), false), "") << type << ": " << error;
        const juce::ScopedLock held(Player().GetPlayerLock());
        RackLayoutNode& root = Player().GetLayout();
        root.ClearChildren();
        const bool tracked = std::any_of(modules.begin(), modules.end(), [](const auto& m) { return m.first == 1; });
        if (tracked)
            root.InsertChild(0).SetValue(int(Player().GetSlotInfo(1)->hostId.load()));
        RackLayoutNode& chain = root.InsertChild(root.GetNumChildren());
        for (const auto& [slot, type] : modules)
            if (slot != 1)
                chain.InsertChild(chain.GetNumChildren()).SetValue(int(Player().GetSlotInfo(slot)->hostId.load()));
        Player().PublishLayout();
    }

    // As the panel sets a knob or switch: the slot's edit-table descriptor through the module's
    // own API, then the commit that the audio side copies from.
    void Set(int slot, int parameter, double value)
    {
        ModuleAPI& api = Slot<ModuleHostProcessor>(slot)->GetModuleAPI();
        api.GetRenderModulations(slot)[parameter].SetValue(value);
        api.CommitModulations();
    }

    // Plays the mono input through the processor; after every block, afterBlock(time of its end).
    void Play(const std::vector<float>& input, const std::function<void(double)>& afterBlock = {})
    {
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        for (size_t start = 0; start + size_t(block) <= input.size(); start += size_t(block))
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom(c, 0, input.data() + start, block);
            midi.clear();
            processor->processBlock(buffer, midi);
            if (auto* guitar = Slot<Strandel2Processor>(1))
                guitar->Module().WaitUntilSetReady(10000); // a rebuild takes longer than a block
            left.insert(left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
            right.insert(right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + block);
            if (afterBlock)
                afterBlock(double(left.size()) / rate);
        }
    }

    size_t At(double seconds) const { return std::min(left.size(), size_t(seconds * rate)); }
    std::vector<float> Left(double from, double to) const
    {
        return { left.begin() + long(At(from)), left.begin() + long(At(to)) };
    }
    double PitchOf(double from, double to, double hz) const
    {
        return FundamentalInBand(Left(from, to), rate, hz * 0.8, hz * 1.25);
    }

    int rate, block;
    std::unique_ptr<St2AudioProcessor> processor;
    std::vector<float> left, right;
};

// A steel-string guitar (General MIDI program 25) rendered by fluidsynth, padded to seconds.
inline std::vector<float> Guitar(const std::vector<MidiNote>& notes, int rate, double seconds)
{
    auto samples = RenderWithFluidsynth(notes, 25, rate);
    if (!samples.empty())
        samples.resize(size_t(seconds * rate), 0.0f);
    return samples;
}
}
