#include "app/St2AudioProcessor.h"
#include "engine/RackLayoutNode.h"
#include "engine/VoderirPlayer.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Runs 20 blocks of a sine through the processor's own player and output stage and returns the
// largest difference between output and input (left) and the output's right peak. Once the rack's
// shape has been seen (after the first blocks) no block may allocate.
std::pair<float, float> RunSine(St2AudioProcessor& processor)
{
    std::unique_ptr<allocation_counter::ScopedAllocationWatch> watch;
    processor.prepareToPlay(44100, 128);
    juce::AudioBuffer<float> buffer(2, 128);
    juce::MidiBuffer midi;
    float error = 0.0f, rightPeak = 0.0f;
    for (int block = 0; block < 20; ++block)
    {
        float input[128];
        for (int i = 0; i < 128; ++i)
        {
            input[i] = 0.25f * std::sin(float(block * 128 + i) * 0.05f);
            buffer.setSample(0, i, input[i]);
            buffer.setSample(1, i, 0.0f);
        }
        if (block == 3)
            watch = std::make_unique<allocation_counter::ScopedAllocationWatch>();
        processor.processBlock(buffer, midi);
        for (int i = 0; i < 128; ++i)
            error = std::max(error, std::abs(buffer.getSample(0, i) - input[i]));
        rightPeak = std::max(rightPeak, buffer.getMagnitude(1, 0, 128));
    }
    EXPECT_EQ(watch->Count(), 0);
    return { error, rightPeak };
}

std::unique_ptr<St2AudioProcessor> MakeStandalone()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    auto p = std::make_unique<St2AudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    return p;
}
}

// The whole spine: host block → frames → audio system → engine → player → output stage → host.
// One empty chain carries the mono input to both output channels in the same block.
TEST(AudioSpine, OneEmptyChainPassesTheInputThrough)
{
    auto processor = MakeStandalone();
    auto* player = processor->GetInterface().GetEngine().GetPlayer(0);
    player->GetLayout().SetChild(0, 0).SetChild(0, 0);
    player->PublishLayout();
    const auto [error, rightPeak] = RunSine(*processor);
    EXPECT_LT(error, 1e-6f);
    EXPECT_NEAR(rightPeak, 0.25f, 1e-3f);
}

TEST(AudioSpine, ARackWithoutChainsIsSilent)
{
    auto processor = MakeStandalone();
    const auto [error, rightPeak] = RunSine(*processor);
    EXPECT_GT(error, 0.2f);
    EXPECT_EQ(rightPeak, 0.0f);
}
