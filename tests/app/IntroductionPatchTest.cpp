#include "app/St2AudioProcessor.h"
#include "engine/PluginManager.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirEngine.h"
#include "engine/VoderirPlayer.h"
#include "support/PluckedStrings.h"
#include "support/SignalPitch.h"
#include "tracker/modules/Strandel2Processor.h"

#include <gtest/gtest.h>

// The standalone program's first patch, through the real processor: the tracked guitar through
// Transpose and Sustain into the Test Synth, shown by the Poly Tuner.
TEST(IntroductionPatch, TheStandaloneProgramPlaysATrackedNoteOnItsTestSynth)
{
    constexpr int rate = 44100, block = 128;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    St2AudioProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    auto& itf = processor.GetInterface();
    itf.SetSetting("threading", "single");
    processor.prepareToPlay(rate, block);
    std::string error;
    ASSERT_TRUE(itf.LoadPatch("INTRODUCTION", error)) << error;
    EXPECT_EQ(itf.currentPatch.currentPatchPath, "INTRODUCTION");

    VoderirPlayer& player = *itf.GetEngine().GetPlayer(0);
    const std::pair<int, const char*> expected[] = { { 1, "Strandel 3" }, { 5, "Chain" }, { 7, "Transpose" },
                                                     { 8, "Sustain" }, { 10, "Test Synth" }, { 11, "Poly Tuner" } };
    for (const auto& [slot, name] : expected)
        EXPECT_NE(player.GetSlotInfo(slot)->hostId.load(), 0) << name;
    const RackLayoutNode& root = player.GetLayout();
    ASSERT_EQ(root.GetNumChildren(), 2);
    ASSERT_EQ(root.GetChild(1)->GetNumChildren(), 7);
    const int row[] = { 5, 0, 7, 8, 0, 10, 11 };
    for (int i = 0; i < 7; ++i)
    {
        const int host = root.GetChild(1)->GetChild(i)->GetValue();
        EXPECT_EQ(host == 0 ? 0 : player.FindSlotOfHost(host), row[i]) << i;
    }

    auto tracker = std::dynamic_pointer_cast<Strandel2Processor>(player.GetPluginManager(1)->GetProcessor());
    ASSERT_NE(tracker, nullptr);

    // A plucked A3 (220 Hz) held for a second and a half.
    const auto audio = RenderPlucks({ { 0.3, 57, 1.5, 0.0, 0.3 } }, rate, 2.2);
    std::vector<float> left, right;
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (size_t start = 0; start + block <= audio.size(); start += block)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, audio.data() + start, block);
        processor.processBlock(buffer, midi);
        tracker->Module().WaitUntilSetReady(10000); // a rebuild takes longer than a block
        left.insert(left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
        right.insert(right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + block);
    }
    // While the note sounds (0.8 s to 1.6 s) the rack's output is the synth playing it.
    const std::vector<float> held(left.begin() + rate * 8 / 10, left.begin() + rate * 16 / 10);
    float peak = 0.0f;
    for (float s : held)
        peak = std::max(peak, std::abs(s));
    EXPECT_GT(peak, 1e-3f);
    const double hz = FundamentalInBand(held, rate, 180.0, 260.0);
    EXPECT_LT(std::abs(Cents(hz, 220.0)), 20.0) << hz;
}
