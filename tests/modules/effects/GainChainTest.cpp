// The Gain in a chain: the module after it sees the note frame scaled in step with the audio.
#include "EffectTestRig.h"
#include "RackSignals.h"

#include "engine/VoderirEngine.h"
#include "modules/effects/GainModule.h"
#include "modules/effects/GainProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace effect_tests;

namespace
{
// Keeps what reached it: the first voice's strike and level and the first left sample.
class Probe : public TestRackProcessor
{
public:
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override
    {
        strike = frame->voices.voices[0].strike;
        level = frame->voices.voices[0].Level();
        sample = audio.AsStereo()->left[0];
        return frame;
    }
    float strike = 0, level = 0, sample = 0;
};
}

TEST(GainChain, TheNextModuleSeesStrikeAndLevelScaledInStepWithTheAudio)
{
    VoderirEngine engine { nullptr };
    VoderirPlayer player { nullptr, &engine };
    SlotHost host;
    TestOutputStage stage;
    constexpr int kGainSlot = 3;
    player.GetPluginManager(2)->Install(std::make_shared<SignalSource>([](long) { return 0.5f; }));
    auto gain = std::dynamic_pointer_cast<VSTHostProcessor>(MakeGainProcessor(host, kGainSlot, LoadData {}));
    player.GetPluginManager(kGainSlot)->Install(gain);
    auto probe = std::make_shared<Probe>();
    player.GetPluginManager(4)->Install(probe);

    host.GetRenderModulations(kGainSlot)[GainModule::kGain].SetValue(1.0); // towards +10 dB
    host.Commit(kGainSlot);
    VoderirFrame frame;
    frame.voices.AddVoice(VoderirFrame::Voice(1001, 60, 80.0f, 60.0f, false, 0));
    frame.voices.voices[0].SetLevel(0.5f);

    float previous = 0.5f;
    for (int block = 0; block < 40; ++block)
    {
        stage.ProcessRange(2, 4, player, &frame, 128, 44100);
        const float g = probe->sample / 0.5f;
        EXPECT_GT(probe->sample, previous) << block; // still gliding up
        EXPECT_NEAR(probe->strike / 80.0f, std::sqrt(g), 1e-5) << block;
        EXPECT_NEAR(probe->level, std::sqrt(g), 1e-5) << block; // the floor of 1.0 first
        previous = probe->sample;
    }
}
