// The Reverb in the output node, run through the player's output stage: alone, and after the
// Mixer as in the default rack's layout.
#include "EffectTestRig.h"
#include "RackSignals.h"

#include "engine/HalvardAmpWiring.h"
#include "engine/VoderirEngine.h"
#include "modules/effects/MixerProcessor.h"
#include "modules/effects/convolution/GenerateReverbImpulseResponse.h"
#include "modules/effects/convolution/ReverbModule.h"

#include <gtest/gtest.h>

#include <cmath>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace output_stage_reverb_test
{

using namespace effect_tests;

namespace
{
// Sends a single unit impulse down chain B and compares about two seconds of the stage's output
// with a convolution computed directly in the test. The rack is built first, then the layout and
// the dry/wet value are set, and Run collects both channels block by block. Expected turns a dry
// signal into the reference, and the comparison is made relative to the reference's peak. The dry
// signal is measured with a second rack when the reverb stands alone, and written down by hand
// when the mixer comes first.
constexpr int kMixerSlot = 26, kReverbSlot = 31, kBlocks = 690; // 2 s at 44.1 kHz
// This is sample 37 of the second block. At the same place in the first block the mixer's ramps
// would still scale the impulse by (37/128)^2, about 0.084.
constexpr long kImpulseAt = 128 + 37;                            // after the mixer's first block

// Reports the same rate and block size that Run uses, so a module asking its host for them gets
// values that match the blocks it receives.
class RatedSlotHost : public SlotHost
{
public:
    void GetSampleRate(int& rate, int& block) override
    {
        rate = 44100;
        block = 128;
    }
};

struct ReverbRack
{
    VoderirEngine engine { nullptr };
    // The player is given the engine's address and the stage the host's, so each is declared after
    // the object it points to and destroyed before it.
    VoderirPlayer player { nullptr, &engine };
    RatedSlotHost host;
    HalvardAmpWiring stage { &host };
    VoderirFrame frame;
    std::shared_ptr<ReverbProcessor> reverb;

    ReverbRack()
    {
        frame.durationInMs = 2.9f;
        Place(5, std::make_shared<SignalSource>([](long) { return 0.0f; }));
        Place(12, std::make_shared<SignalSource>([](long t) { return t == kImpulseAt ? 1.0f : 0.0f; }));
        Place(19, std::make_shared<SignalSource>([](long) { return 0.0f; }));
        reverb = std::dynamic_pointer_cast<ReverbProcessor>(MakeReverbProcessor(host, kReverbSlot, LoadData {}));
        EXPECT_NE(reverb, nullptr);
        // Exactness over the whole response needs every tail block, as in an offline render.
        reverb->Module().SetNonRealtime(true);
        Place(kReverbSlot, reverb);
    }

    void Layout(const std::vector<int>& outputNode)
    {
        RackLayoutNode& root = player.GetLayout();
        root.ClearChildren();
        root.InsertChild(0).SetValue(1);
        for (const std::vector<int>& entries : std::vector<std::vector<int>> { { 5 }, { 12, 0, 14, 15 }, { 19 }, outputNode })
        {
            RackLayoutNode& c = root.InsertChild(root.GetNumChildren());
            for (int e : entries)
                c.InsertChild(c.GetNumChildren()).SetValue(e);
        }
        // Published once the whole tree is rebuilt, so no half-filled layout is handed on.
        player.PublishLayout();
    }

    void Place(int slot, std::shared_ptr<VSTHostProcessor> p)
    {
        player.GetPluginManager(slot)->Install(std::move(p));
        player.GetSlotInfo(slot)->hostId = slot;
    }

    void SetDryWet(float w)
    {
        host.GetRenderModulations(kReverbSlot)[0].SetValue(w);
        host.Commit(kReverbSlot);
    }

    // Both output channels over kBlocks blocks.
    std::vector<std::vector<float>> Run()
    {
        std::vector<std::vector<float>> out(2);
        for (int b = 0; b < kBlocks; ++b)
        {
            SignalBuffer input(128), output(128);
            input.AsMono();
            int32_t flags = 0;
            stage.Process(player, input, output, frame, nullptr, 44100, flags, false);
            EXPECT_EQ(output.kind, Stereo);
            const StereoBlock* s = output.AsStereo();
            out[0].insert(out[0].end(), s->left, s->left + 128);
            out[1].insert(out[1].end(), s->right, s->right + 128);
            input.Clear();
            output.Clear();
        }
        return out;
    }

    // 0.5 dry + 0.5 of the mono mix convolved with the normalised default-seed response.
    std::vector<std::vector<double>> Expected(const std::vector<std::vector<float>>& dry)
    {
        // The factors of 0.5 are fixed, so this reference holds only for a dry/wet value of 0.5.
        // Both channels are fed from the same mono mix but use their own channel of the response.
        // A dry 0.7071 on both sides gives a mono value of 0.7071, hence 0.3536 of direct sound
        // plus 0.3536 * gain * ir[k] at k samples later.
        juce::AudioBuffer<float> ir;
        GenerateReverbImpulseResponse(kDefaultReverbSeed, ir);
        const float gain = reverb->Module().GetProcessor()->GetOutputGain();
        std::vector<std::vector<double>> y(2, std::vector<double>(dry[0].size(), 0.0));
        for (size_t t = 0; t < dry[0].size(); ++t)
        {
            const float mono = (dry[0][t] + dry[1][t]) * 0.5f;
            for (int ch = 0; ch < 2; ++ch)
            {
                y[size_t(ch)][t] += 0.5 * double(dry[size_t(ch)][t]);
                // Silent samples add nothing; skipping them leaves one pass over the response per
                // non-zero sample instead of one for each of the 88320.
                if (mono == 0.0f)
                    continue;
                for (int k = 0; k < ir.getNumSamples() && t + size_t(k) < dry[0].size(); ++k)
                    y[size_t(ch)][t + size_t(k)] += 0.5 * double(mono) * double(gain) * double(ir.getSample(ch, k));
            }
        }
        return y;
    }

    static void ExpectWithinPeak(const std::vector<std::vector<float>>& out, const std::vector<std::vector<double>>& y)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            double peak = 0.0, error = 0.0;
            for (size_t t = 0; t < y[size_t(ch)].size(); ++t)
            {
                peak = std::max(peak, std::abs(y[size_t(ch)][t]));
                error = std::max(error, std::abs(double(out[size_t(ch)][t]) - y[size_t(ch)][t]));
            }
            // The error bound scales with the peak, for example 5e-6 at a peak of 0.5, so a
            // minimum peak keeps a nearly silent reference from standing in for a real response.
            EXPECT_GT(peak, 0.1) << ch;
            EXPECT_LT(error, 1e-5 * peak) << ch;
        }
    }
};
}

TEST(OutputStageReverb, AloneInTheOutputNode)
{
    // A separate rack with dry/wet at 0 records what reaches the output without reverb. The second
    // rack starts its sources and reverb history afresh, so both runs line up sample for sample.
    // The block counts show that the reverb ran once per block, even when fully dry.
    ReverbRack dryRack;
    dryRack.Layout({ kReverbSlot });
    dryRack.SetDryWet(0.0f);
    const auto dry = dryRack.Run();
    EXPECT_EQ(dryRack.reverb->GetBlocksProcessed(), kBlocks);

    ReverbRack rack;
    rack.Layout({ kReverbSlot });
    rack.SetDryWet(0.5f);
    const auto out = rack.Run();
    EXPECT_EQ(rack.reverb->GetBlocksProcessed(), kBlocks);
    rack.ExpectWithinPeak(out, rack.Expected(dry));
}

TEST(OutputStageReverb, AfterTheMixerInTheDefaultRack)
{
    ReverbRack rack;
    auto mixer = std::dynamic_pointer_cast<VSTHostProcessor>(MakeMixerProcessor(rack.host, kMixerSlot, LoadData {}));
    ASSERT_NE(mixer, nullptr);
    rack.Place(kMixerSlot, mixer);
    rack.host.Commit(kMixerSlot);
    rack.Layout({ kMixerSlot, 27, 0, 0, 0, kReverbSlot });
    rack.SetDryWet(0.5f);
    const auto out = rack.Run();
    // The mixer's defaults carry chain B centred at 0.7071 per side.
    std::vector<std::vector<float>> dry(2, std::vector<float>(out[0].size(), 0.0f));
    dry[0][size_t(kImpulseAt)] = dry[1][size_t(kImpulseAt)] = 0.70710678f;
    rack.ExpectWithinPeak(out, rack.Expected(dry));
}
} // namespace output_stage_reverb_test
