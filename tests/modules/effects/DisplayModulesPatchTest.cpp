// The three display modules in the program: "Latency Measure", "Spectrum" and "Soundstage" in
// chain B of the default rack, saved to a patch file and opened again. The reopened rack holds
// them in their slots, plays the same audio as before, and its displays measure it.
#include "ChainBLayout.h"
#include "EffectTestRig.h"

#include "app/StandaloneProgram.h"
#include "app/StrandelInterface.h"
#include "engine/VoderirEngine.h"
#include "engine/VoderirPlayer.h"
#include "modules/effects/LatencyMeasureModule.h"
#include "modules/effects/LatencyMeasureProcessor.h"
#include "modules/effects/SoundstageProcessor.h"
#include "modules/effects/SpectrumModule.h"
#include "modules/effects/SpectrumProcessor.h"
#include "modules/framework/TemporaryHomeEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace display_modules_patch_test
{
constexpr int kRate = 44100, kBlock = 128;
constexpr int kLatencySlot = 13, kSpectrumSlot = 14, kStageSlot = 15;

using standalone_program::StandaloneProgram;

// Two seconds of a 1000 Hz sine at half scale through the rack; the left output of the second
// (the first lets the rack's mute after it is built pass).
std::vector<float> Play(StandaloneProgram& program)
{
    std::vector<float> sine(size_t(2 * kRate));
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.5f * float(std::sin(2.0 * M_PI * 1000.0 * double(i) / kRate));
    program.left.clear();
    program.Play(sine);
    return program.Left(1.0, 2.0);
}

TEST(DisplayModulesPatch, TheModulesComeBackFromTheirPatchAndMeasureTheSameAudio)
{
    StandaloneProgram before(kRate, kBlock);
    StrandelInterface& itf = before.Interface();
    itf.BuildDefaultPatch("");
    std::string error;
    for (const auto& [slot, type] : { std::pair { kLatencySlot, "Latency Measure" }, std::pair { kSpectrumSlot, "Spectrum" },
                                      std::pair { kStageSlot, "Soundstage" } })
        ASSERT_EQ(itf.CreateModule(error, slot, type, LoadData(), false), "") << type << ": " << error;
    VoderirPlayer& player = before.Player();
    effect_tests::LayOutChainB(player, { kLatencySlot, kSpectrumSlot, kStageSlot });
    player.CommitModulations();
    const std::vector<float> played = Play(before);
    const juce::File patch = itf.GetPatchesFolder().getChildFile("Display Modules.patch");
    ASSERT_TRUE(itf.SavePatchFile(patch));

    StandaloneProgram after(kRate, kBlock);
    ASSERT_TRUE(after.Interface().LoadPatch(patch.getFullPathName().toStdString(), error)) << error;
    auto* latency = after.Slot<LatencyMeasureProcessor>(kLatencySlot);
    auto* spectrum = after.Slot<SpectrumProcessor>(kSpectrumSlot);
    ASSERT_NE(latency, nullptr);
    ASSERT_NE(spectrum, nullptr);
    ASSERT_NE(after.Slot<SoundstageProcessor>(kStageSlot), nullptr);
    EXPECT_FALSE(spectrum->Module().IsFrozen());
    const std::vector<float> replayed = Play(after);
    ASSERT_EQ(replayed.size(), played.size());
    float loudest = 0.0f;
    for (size_t i = 0; i < played.size(); ++i)
    {
        loudest = std::max(loudest, std::abs(played[i]));
        ASSERT_EQ(replayed[i], played[i]) << "sample " << i;
    }
    EXPECT_GT(loudest, 0.1f) << "the rack plays the sine";

    // The chain's audio reached both displays.
    EXPECT_GT(latency->Module().AudioPeak(LatencyMeasureModule::kHistory - 1), 0.4f);
    int peak = 0;
    for (int i = 1; i < SpectrumModule::kBins; ++i)
        if (spectrum->Module().GetCurve(i) < spectrum->Module().GetCurve(peak))
            peak = i;
    EXPECT_TRUE(peak == 112 || peak == 113) << peak;
    patch.deleteFile();
}
} // namespace display_modules_patch_test
