// Cost of one 128-sample frame through the processor with an empty rack, as a share of the
// frame's real-time duration at 44100 Hz.
#include "app/St2AudioProcessor.h"
#include "bench/RealTimeFraction.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "tests/support/TestRackProcessor.h"

#include <benchmark/benchmark.h>

// The noise is written once, before timing. processBlock works in place, so each call takes as
// input what the previous call left in the buffer.
static void ProcessorFrame(benchmark::State& state)
{
    // Declared before the processor so that it is destroyed after it: JUCE's message system has to
    // outlive the objects that use it.
    juce::ScopedJuceInitialiser_GUI juce;
    St2AudioProcessor processor;
    processor.prepareToPlay(44100, 128);
    juce::AudioBuffer<float> buffer(2, 128);
    juce::MidiBuffer midi;
    juce::Random random(1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 128; ++i)
            buffer.setSample(c, i, random.nextFloat() - 0.5f);
    MeasureRealTimeShare(state, 128.0 / 44100.0, [&] {
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    });
    processor.releaseResources();
}
BENCHMARK(ProcessorFrame);

// The same with a rack of ten pass-through modules in three chains, at steady 128-sample blocks
// (argument 0) and with a host splitting its blocks into 480 and 32 samples (argument 1).
static void ProcessorFrameTenModuleRack(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // The AudioProcessor constructor reads this setting, so it must be set before the processor is
    // built. It is put back right after, so that processors created later do not take it over.
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    St2AudioProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    VoderirPlayer& player = *processor.GetInterface().GetEngine().GetPlayer(0);
    // Prepared for 512 samples, which covers the largest block sent below (480).
    processor.prepareToPlay(44100, 512);
    {
        // Held while the slots and the layout are changed and published, and released at the end
        // of this scope, before any block is processed.
        const juce::ScopedLock sl(player.GetPlayerLock());
        RackLayoutNode& root = player.GetLayout();
        // The three chains must exist before the next loop looks them up with GetChild.
        for (int chain = 0; chain < 3; ++chain)
            root.InsertChild(root.GetNumChildren());
        for (int m = 0; m < 10; ++m)
        {
            // Modules take slots 5 to 14 with host ids 7000 to 7009. They are dealt out by m % 3,
            // so the first chain gets four (m = 0, 3, 6, 9) and the others three each.
            const int slot = 5 + m, host = 7000 + m;
            player.GetPluginManager(slot)->Install(std::make_shared<TestRackProcessor>());
            player.GetSlotInfo(slot)->hostId = host;
            RackLayoutNode& column = *root.GetChild(m % 3);
            column.InsertChild(column.GetNumChildren()).SetValue(host);
        }
        player.PublishLayout();
    }

    const bool mixed = state.range(0) != 0;
    // The steady case uses two blocks of 128, so both cases run the same two-call loop.
    const int sizes[2] = { mixed ? 480 : 128, mixed ? 32 : 128 };
    juce::AudioBuffer<float> buffers[2] = { juce::AudioBuffer<float>(2, sizes[0]), juce::AudioBuffer<float>(2, sizes[1]) };
    juce::Random random(1);
    for (auto& b : buffers)
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample(c, i, random.nextFloat() - 0.5f);
    juce::MidiBuffer midi;
    // One pass processes both blocks, so the share is taken of their summed length: 256 samples or
    // about 5.8 ms when steady, 512 or about 11.6 ms when mixed.
    MeasureRealTimeShare(state, double(sizes[0] + sizes[1]) / 44100.0, [&] {
        for (auto& b : buffers)
        {
            processor.processBlock(b, midi);
            benchmark::DoNotOptimize(b.getReadPointer(0));
        }
    });
    processor.releaseResources();
}
BENCHMARK(ProcessorFrameTenModuleRack)->Arg(0)->Arg(1);
