// The mixer in the output node of the default rack's layout, run through the player's output stage.
#include "EffectTestRig.h"
#include "RackSignals.h"

#include "engine/HalvardAmpWiring.h"
#include "engine/VoderirEngine.h"
#include "modules/effects/MixerProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace effect_tests;

namespace
{
// Checks the mixer's output sample by sample against a formula. Three functions of the sample
// index feed chains A, B and C; the fixture puts them and the mixer into slots, rebuilds the
// player's layout around them and sends one 128-sample block at a time through the stage. The
// sources count on from block to block, so expected values need an index that runs on from the
// fixture's first block. Knob values are set and committed before that block.
float A(long t) { return 0.3f * std::sin(0.1f * float(t)); }
float B(long t) { return 0.2f * std::cos(0.05f * float(t)) + 0.05f; }
float C(long t) { return 0.4f * float(t % 7) / 7.0f; }

struct OutputStageMix : ::testing::Test
{
    static constexpr int kMixerSlot = 26;
    VoderirEngine engine { nullptr };
    VoderirPlayer player { nullptr, &engine };
    SlotHost host;
    HalvardAmpWiring stage { &host };
    VoderirFrame frame;

    OutputStageMix()
    {
        frame.durationInMs = 2.9f;
        Place(5, std::make_shared<SignalSource>(A));
        Place(12, std::make_shared<SignalSource>(B));
        Place(19, std::make_shared<SignalSource>(C));
        auto mixer = std::dynamic_pointer_cast<VSTHostProcessor>(MakeMixerProcessor(host, kMixerSlot, LoadData {}));
        EXPECT_NE(mixer, nullptr);
        Place(kMixerSlot, mixer);

        // The default rack: the tracker, chains A, B and C, then the output node.
        RackLayoutNode& root = player.GetLayout();
        root.ClearChildren();
        root.InsertChild(0).SetValue(1);
        for (const std::vector<int>& entries : std::vector<std::vector<int>> {
                 { 5 }, { 12, 0, 14, 15 }, { 19 }, { 26, 27, 0, 0, 0, 31 } })
        {
            RackLayoutNode& c = root.InsertChild(root.GetNumChildren());
            for (int e : entries)
                c.InsertChild(c.GetNumChildren()).SetValue(e);
        }
    }

    void Place(int slot, std::shared_ptr<VSTHostProcessor> p)
    {
        player.GetPluginManager(slot)->Install(std::move(p));
        player.GetSlotInfo(slot)->hostId = slot;
    }

    StereoBlock Run()
    {
        SignalBuffer input(128), output(128);
        input.AsMono();
        int32_t flags = 0;
        stage.Process(player, input, output, frame, nullptr, 44100, flags, false);
        EXPECT_EQ(output.kind, Stereo);
        // Copied by value, since Clear below empties the buffer the block lies in. The kind is
        // checked first, so that check sees what the stage itself delivered.
        StereoBlock out = *output.AsStereo();
        input.Clear();
        output.Clear();
        return out;
    }
};
}

TEST_F(OutputStageMix, ChainsAreMixedWithTheirGainsAndPans)
{
    // The expected gains fit (v / 0.7)^2: 0.7 gives 1 for A, 0.35 gives 0.25 for C, and 1.0 gives
    // 2.0408 for B, which the centre position scales by 0.7071 to 1.4430750. The last three values
    // place A hard left, B in the centre and C hard right.
    const float values[7] = { 0.7f, 1.0f, 0.35f, 0.7f, 0.0f, 0.5f, 1.0f };
    for (int i = 0; i < 7; ++i)
        host.GetRenderModulations(kMixerSlot)[i].SetValue(values[i]);
    host.Commit(kMixerSlot);

    constexpr float b = 1.4430750f; // +6.2 dB, centred
    for (int block = 0; block < 3; ++block)
    {
        const StereoBlock out = Run();
        for (int k = 0; k < 128; ++k)
        {
            const long t = block * 128L + k;
            // Both ramps start from silence: the first block is (k/128)^2 of the mix.
            const float fade = block == 0 ? float(k) * float(k) / (128.0f * 128.0f) : 1.0f;
            ASSERT_NEAR(out.left[k], fade * (A(t) + b * B(t)), 2e-6) << block << " " << k;
            ASSERT_NEAR(out.right[k], fade * (b * B(t) + 0.25f * C(t)), 2e-6) << block << " " << k;
        }
    }
}

TEST_F(OutputStageMix, WithTheDefaultsOnlyChainBIsHeard)
{
    host.Commit(kMixerSlot);
    // Discarded because the ramps from silence still run in it; the next block starts at sample
    // 128, hence the offset in the expected values.
    Run();
    const StereoBlock out = Run();
    for (int k : { 0, 17, 127 })
    {
        EXPECT_NEAR(out.left[k], 0.70710678f * B(128 + k), 2e-6) << k;
        EXPECT_NEAR(out.right[k], 0.70710678f * B(128 + k), 2e-6) << k;
    }
}
