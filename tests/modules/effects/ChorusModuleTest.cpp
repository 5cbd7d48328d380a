// The Chorus: its voices' centre delays and cutoffs, the noise offsets that set the voices apart
// but repeat from module to module, which input reaches which output, the mix ends, its texts and
// its binary record.
#include "EffectTestRig.h"

#include "dsp/WhiteNoise.h"
#include "modules/effects/atk/ATKChorusModule.h"
#include "modules/effects/atk/ATKMonoChorus.h"
#include "modules/effects/atk/ChorusProcessor.h"
#include "modules/effects/atk/MyLowpassFilter.h"
#include "modules/framework/VoderirFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace chorus_module_test
{

using namespace effect_tests;

namespace
{
// Plays test signals through a ChorusProcessor's module in blocks of 128 samples and checks the
// output against the input, against voices run separately and against noise recomputed by hand.
// Play fills a stereo block from two functions of time, lets the module work on it in place and
// collects both sides. The voices keep their state from one block to the next and from one Play to
// the next, so tests that need a known start call SetSampleRate again, which rebuilds the voices.
// Centres, cutoffs and last delays are read from the voices after a block has run with the
// settings in question.
constexpr int kRate = 44100, kBlock = 128;

struct Sides
{
    std::vector<float> left, right;
};

// Two sines of about 147 Hz and 793 Hz at this rate, with a sum that stays within 0.8.
float Signal(int t)
{
    return 0.5f * std::sin(0.021f * float(t)) + 0.3f * std::sin(0.113f * float(t) + 1.0f);
}

// Time starts at 0 on each call, and n is rounded up to whole blocks, so callers pass multiples of
// kBlock to get exactly n samples.
Sides Play(ATKChorusModule& module, int n, float (*left)(int), float (*right)(int))
{
    Sides out;
    VoderirFrame frame;
    SignalBuffer audio(kBlock);
    for (int t = 0; t < n; t += kBlock)
    {
        StereoBlock* s = audio.AsStereo();
        s->count = kBlock;
        for (int i = 0; i < kBlock; ++i)
        {
            s->left[i] = left(t + i);
            s->right[i] = right(t + i);
        }
        EXPECT_EQ(module.ProcessAudio(audio, &frame), &frame);
        out.left.insert(out.left.end(), s->left, s->left + kBlock);
        out.right.insert(out.right.end(), s->right, s->right + kBlock);
    }
    audio.Clear();
    return out;
}

float Silence(int)
{
    return 0.0f;
}

// The order of the members matters: the processor is built on host, and module refers into the
// processor. Destruction runs the other way round, so host outlives both.
struct ChorusFixture : ::testing::Test
{
    SlotHost host;
    ChorusProcessor processor { host, 9 };
    ATKChorusModule& module = processor.Module();

    ChorusFixture() { processor.SetSampleRate(kRate, kBlock); }
};

float Peak(const std::vector<float>& x)
{
    float p = 0.0f;
    for (float v : x)
        p = std::max(p, std::abs(v));
    return p;
}
}

TEST_F(ChorusFixture, VoicesCentreOnTheirFactorsOfTheDepthAndRate)
{
    EXPECT_EQ(module.Describe(ATKChorusModule::kDepth, false).text, "11ms");
    EXPECT_EQ(module.Describe(ATKChorusModule::kRate, false).text, "1 Hz");
    EXPECT_EQ(module.Describe(ATKChorusModule::kDepth, false).caption, "DEPTH");
    module.SetParameter(ATKChorusModule::kDepth, 0.0);
    module.SetParameter(ATKChorusModule::kRate, 1.0);
    // One block has to run before the voices are looked at, since it also fills their last delays.
    Play(module, kBlock, Signal, Signal);
    // At depth 0 the base delay is 1 ms, so these are the voices' factors themselves. The middle
    // voice, for example, centres on 44.1 samples.
    const float centresMs[3] = { 0.6796f, 1.0f, 1.2817f };
    for (int v = 0; v < 3; ++v)
    {
        const ATKMonoChorus* voice = module.GetVoice(v);
        ASSERT_NE(voice, nullptr);
        EXPECT_EQ(voice->GetIndex(), v);
        EXPECT_NEAR(1000.0f * voice->GetCentre() / kRate, centresMs[v], 1e-5f) << v;
        EXPECT_FLOAT_EQ(voice->GetCutoff(), ATKChorusModule::kRateFactor[v] * 2.5f) << v;
        // The delay swings by at most 99% of the centre to either side, so it stays above zero.
        // For the middle voice that is about 0.44 to 87.8 samples; the factors 0.999 and 1.001
        // leave room for rounding.
        for (int i = 0; i < kBlock; ++i)
        {
            ASSERT_GE(voice->GetLastDelays()[i], 0.01f * voice->GetCentre() * 0.999f);
            ASSERT_LE(voice->GetLastDelays()[i], 1.99f * voice->GetCentre() * 1.001f);
        }
    }
    EXPECT_EQ(module.Describe(ATKChorusModule::kDepth, false).text, "1ms");
    EXPECT_EQ(module.Describe(ATKChorusModule::kRate, false).text, "3 Hz");
}

TEST_F(ChorusFixture, EachVoiceRunsTheSeededNoiseFromItsOwnOffset)
{
    Play(module, kBlock, Signal, Signal);
    for (int v = 0; v < 3; ++v)
    {
        const ATKMonoChorus* voice = module.GetVoice(v);
        WhiteNoise noise;
        // The cast cuts 141.42 down to 141, so the offset is a whole number of noise values.
        noise.Skip(int(100.0 * std::sqrt(double(v)))); // 0, 100, 141
        MyLowpassFilter lowpass;
        lowpass.SetSampleRate(kRate);
        lowpass.SetCutoff(voice->GetCutoff());
        float s[kBlock];
        for (float& x : s)
            x = noise.Next();
        lowpass.Process(s, s, kBlock);
        // The comparison is exact, so the formula keeps this form: centre * (s + 1) may round
        // differently.
        for (int i = 0; i < kBlock; ++i)
            ASSERT_EQ(voice->GetLastDelays()[i], voice->GetCentre() * s[i] + voice->GetCentre()) << v << " at " << i;
    }
    // A second module at the same rate modulates alike.
    SlotHost otherHost;
    ChorusProcessor other(otherHost, 9);
    other.SetSampleRate(kRate, kBlock);
    // This module has already played a block above; without the restart its noise would be 128
    // values ahead of the other module's.
    processor.SetSampleRate(kRate, kBlock); // voices rebuilt: noise from the seed again
    const Sides a = Play(module, 40 * kBlock, Signal, Signal);
    const Sides b = Play(other.Module(), 40 * kBlock, Signal, Signal);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    EXPECT_NE(a.left, a.right) << "the left and right voices differ";
}

TEST_F(ChorusFixture, TheRightInputReachesOnlyTheRightOutputAndTheLeftBoth)
{
    const Sides rightOnly = Play(module, 40 * kBlock, Silence, Signal);
    EXPECT_EQ(Peak(rightOnly.left), 0.0f);
    EXPECT_GT(Peak(rightOnly.right), 0.3f);
    // Restarting the voices removes what the right-only signal left in them. With the mix at 1 no
    // dry signal hides which voice feeds which side.
    processor.SetSampleRate(kRate, kBlock);
    module.SetParameter(ATKChorusModule::kMix, 1.0);
    const Sides leftOnly = Play(module, 40 * kBlock, Signal, Silence);
    EXPECT_GT(Peak(leftOnly.left), 0.3f);
    EXPECT_GT(Peak(leftOnly.right), 0.1f) << "through the middle voice";
}

TEST_F(ChorusFixture, MixZeroIsTheInputAndOneTheMeanOfTwoVoices)
{
    module.SetParameter(ATKChorusModule::kMix, 0.0);
    // The right side is the left one negated, so swapped or leaking sides cannot pass unnoticed.
    const Sides dry = Play(module, 20 * kBlock, Signal, [](int t) { return -Signal(t); });
    for (int t = 0; t < 20 * kBlock; ++t)
    {
        ASSERT_EQ(dry.left[size_t(t)], Signal(t));
        ASSERT_EQ(dry.right[size_t(t)], -Signal(t));
    }

    // The module's voices start afresh here, as the three separate voices below do; otherwise
    // their noise and delayed samples would not line up.
    processor.SetSampleRate(kRate, kBlock);
    module.SetParameter(ATKChorusModule::kMix, 1.0);
    const Sides wet = Play(module, 20 * kBlock, Signal, [](int t) { return -Signal(t); });
    // The same three voices run alone.
    ATKMonoChorus voices[3] = { ATKMonoChorus(0), ATKMonoChorus(1), ATKMonoChorus(2) };
    for (int v = 0; v < 3; ++v)
    {
        voices[v].SetSampleRate(kRate);
        voices[v].SetCentre(module.GetVoice(v)->GetCentre());
        voices[v].SetCutoff(module.GetVoice(v)->GetCutoff());
    }
    for (int t = 0; t < 20 * kBlock; t += kBlock)
    {
        float in[kBlock], minus[kBlock], a[kBlock], m[kBlock], b[kBlock];
        for (int i = 0; i < kBlock; ++i)
        {
            in[i] = Signal(t + i);
            minus[i] = -Signal(t + i);
        }
        // The first two voices both take the left input and only the third takes the right one.
        // The middle voice goes to both outputs, which is how left input reaches the right side.
        voices[0].Process(in, a, kBlock);
        voices[1].Process(in, m, kBlock);
        voices[2].Process(minus, b, kBlock);
        for (int i = 0; i < kBlock; ++i)
        {
            ASSERT_EQ(wet.left[size_t(t + i)], 0.5f * (a[i] + m[i])) << t + i;
            ASSERT_EQ(wet.right[size_t(t + i)], 0.5f * (m[i] + b[i])) << t + i;
        }
    }
}

TEST_F(ChorusFixture, ARecordSetsTheThreeSettingsAndMonoComesOutStereo)
{
    // Four floats make up the 16 bytes. Depth, rate and mix come from the second to the fourth;
    // the leading 1.0 ends up in none of them.
    const float record[] = { 1.0f, 0.25f, 0.75f, 0.5f };
    uint8_t bytes[16];
    std::memcpy(bytes, record, sizeof(bytes));
    ASSERT_TRUE(module.LoadBinary(bytes, 16));
    EXPECT_EQ(module.GetDepth(), 0.25f);
    EXPECT_EQ(module.GetRate(), 0.75f);
    EXPECT_EQ(module.GetMix(), 0.5f);
    // A processor made without a state starts at the initial settings.
    ChorusProcessor reopened(host, 10);
    EXPECT_EQ(reopened.Module().GetDepth(), 0.5f);
    EXPECT_EQ(reopened.Module().GetRate(), 0.2f);
    EXPECT_EQ(reopened.Module().GetMix(), 0.75f);

    VoderirFrame frame;
    SignalBuffer audio(kBlock);
    // The block goes in as mono and the module turns the same buffer into stereo, so m is not used
    // after the call.
    MonoBlock* m = audio.AsMono();
    for (int i = 0; i < kBlock; ++i)
        m->samples[i] = 0.25f;
    module.ProcessAudio(audio, &frame);
    EXPECT_EQ(audio.kind, Stereo);
    audio.Clear();
}
} // namespace chorus_module_test
