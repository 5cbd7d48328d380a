// The Flanger: its coefficients at 44.1 kHz, the sweep that stops at phase 0 for slow rates, the
// mix ends, the guard that restarts a decayed feedback path, stereo out of mono, the binary record
// and a new one at its initial settings.
#include "EffectTestRig.h"

#include "modules/effects/atk/FlangerProcessor.h"
#include "modules/effects/atk/MDAFlangerModule.h"
#include "modules/framework/VoderirFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace flanger_module_test
{

using namespace effect_tests;

namespace
{
// The sample rate in hertz and the block length. MDAFlangerModule::kRate is something else: the
// index of the sweep rate setting.
constexpr int kRate = 44100, kBlock = 128;

// Member order matters: the processor is built on the host, and module refers into the processor.
// The sample rate is set before a test body runs.
struct FlangerFixture : ::testing::Test
{
    SlotHost host;
    FlangerProcessor processor { host, 9 };
    MDAFlangerModule& module = processor.Module();
    VoderirFrame frame;

    FlangerFixture() { processor.SetSampleRate(kRate, kBlock); }

    // Both channels of n samples of input(t) (left) and -input(t) (right); the outputs, left then right.
    std::pair<std::vector<float>, std::vector<float>> Play(int n, float (*input)(int))
    {
        // Blocks are rendered whole, so n is rounded up: 4000 gives 32 blocks, 4096 samples per
        // channel. t starts at 0 again in a new call, while the module keeps its phase and
        // feedback from the previous one.
        std::pair<std::vector<float>, std::vector<float>> out;
        SignalBuffer audio(kBlock);
        for (int t = 0; t < n; t += kBlock)
        {
            StereoBlock* s = audio.AsStereo();
            s->count = kBlock;
            for (int i = 0; i < kBlock; ++i)
            {
                s->left[i] = input(t + i);
                s->right[i] = -input(t + i);
            }
            // The module works in place, so s holds the output from here on.
            EXPECT_EQ(module.ProcessAudio(audio, &frame), nullptr) << "the output stage keeps its frame";
            out.first.insert(out.first.end(), s->left, s->left + kBlock);
            out.second.insert(out.second.end(), s->right, s->right + kBlock);
        }
        audio.Clear();
        return out;
    }
};

float Signal(int t)
{
    return 0.6f * std::sin(0.05f * float(t)) + 0.2f * std::sin(0.31f * float(t));
}
}

TEST_F(FlangerFixture, StartsWithTheCoefficientsOfItsSettingsAt44100)
{
    // Rate, depth, mix, feedback and depth share. Three routes must agree: the default
    // coefficients, those derived from these settings, and those of a module whose sample rate was
    // just set. The expected depth fits 2000 × depth²: 0.25 gives 125 samples. Wet is the mix,
    // 0.47, and dry the remaining 0.53.
    const float initial[5] = { 0.3f, 0.25f, 0.47f, 0.267f, 1.0f };
    for (const FlangerCoefficients& c : { FlangerCoefficients {}, FlangerCoefficients::Derive(initial, kRate), module.GetCoefficients() })
    {
        EXPECT_FLOAT_EQ(c.rat, 3.6023962e-6f);
        EXPECT_EQ(c.dep, 125.0f);
        EXPECT_EQ(c.dem, 0.0f);
        EXPECT_FLOAT_EQ(c.wet, 0.47f);
        EXPECT_FLOAT_EQ(c.dry, 0.53f);
        EXPECT_FLOAT_EQ(c.fb, -0.4427f);
        EXPECT_FALSE(c.sweepStopped);
    }
    // A depth share below 1 moves part of the depth into a fixed offset.
    const float shared[5] = { 0.3f, 0.25f, 0.47f, 0.267f, 0.6f };
    // The share splits the same 125 samples: 0.6 of them sweep (75) and the other 0.4 become the
    // offset (50), so the longest delay is unchanged.
    const FlangerCoefficients c = FlangerCoefficients::Derive(shared, kRate);
    EXPECT_FLOAT_EQ(c.dem, 50.0f);
    EXPECT_FLOAT_EQ(c.dep, 75.0f);
}

TEST_F(FlangerFixture, BelowASixtiethTheSweepRestsAtPhaseZeroOnTheFullDelay)
{
    Play(20 * kBlock, Signal);
    EXPECT_GT(module.GetPhase(), 0.0f) << "the sweep moved";
    module.SetParameter(MDAFlangerModule::kRate, 1.0 / 60.0 - 1e-4);
    module.SetParameter(MDAFlangerModule::kMix, 1.0);
    // 8192 samples are at least 65 trips round a delay of 125 or less. At a feedback of about 0.44
    // a trip, what is left lies far below the 1e-12 tolerance used next.
    Play(2048 * 4, [](int) { return 0.0f; }); // the feedback tail dies away
    EXPECT_EQ(module.GetPhase(), 0.0f);
    EXPECT_EQ(module.GetCoefficients().rat, 0.0f);
    // The right channel gets the impulse negated, so its echo comes out positive. A delay of
    // exactly 125 samples needs no interpolation, which is why sample 126 is already silent.
    const auto out = Play(512, [](int t) { return t == 0 ? 1.0f : 0.0f; });
    for (int t = 0; t < 125; ++t)
        ASSERT_NEAR(out.first[size_t(t)], 0.0f, 1e-12f) << t;
    EXPECT_NEAR(out.first[125], -1.0f, 1e-12f) << "mix 1: the negated delayed signal, dem + dep = 125 samples late";
    EXPECT_NEAR(out.second[125], 1.0f, 1e-12f);
    EXPECT_NEAR(out.first[126], 0.0f, 1e-12f);
    EXPECT_EQ(module.GetPhase(), 0.0f);

    // The phase was exactly 0 until here, so one block is enough to show movement.
    module.SetParameter(MDAFlangerModule::kRate, 1.0 / 60.0 + 1e-4);
    Play(kBlock, Signal);
    EXPECT_GT(module.GetPhase(), 0.0f) << "just above, it sweeps";
}

TEST_F(FlangerFixture, MixZeroPassesTheInputAndMonoComesOutStereo)
{
    module.SetParameter(MDAFlangerModule::kMix, 0.0);
    const auto out = Play(4000, Signal);
    for (int t = 0; t < 4000; ++t)
    {
        // Exact comparison is intended: with mix 0 the wet share is 0 and the dry share 1, so no
        // rounding may creep in.
        ASSERT_EQ(out.first[size_t(t)], Signal(t)) << t;
        ASSERT_EQ(out.second[size_t(t)], -Signal(t)) << t;
    }
    SignalBuffer audio(kBlock);
    MonoBlock* m = audio.AsMono();
    for (int i = 0; i < kBlock; ++i)
        m->samples[i] = 0.25f;
    module.ProcessAudio(audio, &frame);
    // Checked before AsStereo is called, because that call yields a stereo block on a new buffer
    // and could hide a module that left the audio mono.
    EXPECT_EQ(audio.kind, Stereo);
    EXPECT_EQ(audio.AsStereo()->left[3], 0.25f);
    EXPECT_EQ(audio.AsStereo()->right[3], 0.25f);
    audio.Clear();
}

TEST_F(FlangerFixture, TheFeedbackPathRestartsFromZeroOnceTheLeftTailIsBelowTheGuard)
{
    struct Case
    {
        float f1, f2;
        bool cleared;
    };
    // The left value alone decides for both channels: a right value of 0.3 is wiped with a left of
    // -1e-10, yet survives with 1.1e-10.
    for (const Case c : { Case { 1e-11f, 0.3f, true }, Case { -1e-10f, 0.3f, true }, Case { 1.1e-10f, 0.3f, false } })
    {
        module.SetLastOutputs(c.f1, c.f2);
        SignalBuffer audio(kBlock);
        audio.AsStereo()->count = 0; // nothing to run: the guard alone
        module.ProcessAudio(audio, &frame);
        EXPECT_EQ(module.GetF1(), c.cleared ? 0.0f : c.f1) << c.f1;
        EXPECT_EQ(module.GetF2(), c.cleared ? 0.0f : c.f2) << c.f1;
        audio.Clear();
    }
    // An impulse's tail decays and the path ends exactly at 0.
    Play(kBlock, [](int t) { return t == 0 ? 1.0f : 0.0f; });
    // The exact zeros below come from the guard; decay alone would leave ever smaller values.
    Play(400 * kBlock, [](int) { return 0.0f; });
    EXPECT_EQ(module.GetF1(), 0.0f);
    EXPECT_EQ(module.GetF2(), 0.0f);
}

TEST_F(FlangerFixture, ARecordSetsTheThreeSettingsAndAPatchBringsBackTheInitialOnes)
{
    const float record[] = { 1.0f, 0.5f, 1.0f, 0.2f };
    uint8_t bytes[16];
    std::memcpy(bytes, record, sizeof(bytes));
    ASSERT_TRUE(module.LoadBinary(bytes, 16));
    // A record of 12 bytes is refused, and the settings read next are still those of the accepted
    // one.
    EXPECT_FALSE(module.LoadBinary(bytes, 12));
    float p[5];
    module.GetSettings(p);
    EXPECT_FLOAT_EQ(p[0], 0.3f);
    EXPECT_FLOAT_EQ(p[1], 0.5f);
    EXPECT_FLOAT_EQ(p[2], 0.2f);
    // The settings can be read straight after loading; the coefficients are looked at once a block
    // has run. Depth 0.5 gives 2000 × 0.25 = 500.
    Play(kBlock, Signal);
    EXPECT_FLOAT_EQ(module.GetCoefficients().dep, 500.0f);
    EXPECT_FLOAT_EQ(module.GetCoefficients().wet, 0.2f);

    // A processor made without a state starts at the initial settings.
    FlangerProcessor reopened(host, 10);
    reopened.Module().GetSettings(p);
    const float initial[5] = { 0.3f, 0.25f, 0.47f, 0.267f, 1.0f };
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(p[k], initial[k]) << k;
}

TEST(FlangerCaptions, RateInHertzAndDepthInMilliseconds)
{
    // Equal knob steps multiply the rate, by about 8 for half the range, while half the depth knob
    // gives a quarter of the time: 11.3 ms becomes 2.8 ms.
    EXPECT_EQ(MDAFlangerModule::RateText(0.0f), "0.01 Hz");
    EXPECT_EQ(MDAFlangerModule::RateText(0.5f), "0.08 Hz");
    EXPECT_EQ(MDAFlangerModule::RateText(1.0f), "0.63 Hz");
    EXPECT_EQ(MDAFlangerModule::DepthText(0.5f, 44100), "2.8ms");
    EXPECT_EQ(MDAFlangerModule::DepthText(1.0f, 44100), "11.3ms");
    // A sample rate of 0 must yield a caption, not a division by zero.
    EXPECT_EQ(MDAFlangerModule::DepthText(1.0f, 0), "0.0ms");
}
} // namespace flanger_module_test
