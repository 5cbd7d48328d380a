#include "app/St2AudioProcessor.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <random>

// After prepareToPlay, host blocks of every length and channel count, with NaN, infinities and
// hundreds of MIDI events, run without a single heap allocation on the audio thread.
TEST(RealTimeSafety, ProcessBlockDoesNotAllocate)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    St2AudioProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    processor.prepareToPlay(48000, 512);

    std::mt19937 rng(3);
    std::vector<juce::AudioBuffer<float>> blocks;
    std::vector<juce::MidiBuffer> midi;
    for (int i = 0; i < 120; ++i)
    {
        const int n = i < 8 ? std::vector<int> { 0, 1, 64, 127, 128, 4096, 4097, 8192 }[size_t(i)] : int(rng() % 4097);
        const int channels = int(rng() % 17);
        blocks.emplace_back(channels, n);
        for (int c = 0; c < channels; ++c)
            for (int s = 0; s < n; ++s)
                blocks.back().setSample(c, s, s % 7 == 0 ? NAN : s % 11 == 0 ? INFINITY : 0.1f);
        midi.emplace_back();
        for (int e = 0; e < 300; ++e)
            midi.back().addEvent(juce::MidiMessage::controllerEvent(1, e % 128, 1), e % std::max(1, n));
        midi.back().ensureSize(64 * 1024); // the host's buffer has room for what the engine sends
    }
    for (int e = 0; e < 500; ++e)
        processor.GetInterface().GetEngine().GetMidiOutputQueue().Push(juce::MidiMessage::noteOn(1, 60, 0.5f));

    allocation_counter::ScopedAllocationWatch watch;
    for (size_t i = 0; i < blocks.size(); ++i)
        processor.processBlock(blocks[i], midi[i]);
    EXPECT_EQ(watch.Count(), 0);
}
