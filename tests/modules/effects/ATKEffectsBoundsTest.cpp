// Delay, Flanger and Chorus under hostile audio: full-scale noise, denormals, NaN and infinity in
// stereo and mono blocks of any count, then silence. Every output stays finite, the feedback paths
// die away, and no audio step allocates.
#include "EffectTestRig.h"

#include "modules/effects/atk/ATKEffect.h"
#include "modules/effects/atk/ChorusProcessor.h"
#include "modules/effects/atk/DelayProcessor.h"
#include "modules/effects/atk/FlangerProcessor.h"
#include "modules/framework/VoderirFrame.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace atk_effects_bounds_test
{

using namespace effect_tests;

namespace
{
constexpr int kSlot = 9;

std::unique_ptr<ModuleHostProcessor> Make(const std::string& name, SlotHost& host)
{
    if (name == "Delay")
        return std::make_unique<DelayProcessor>(host, kSlot, LoadData {});
    if (name == "Flanger")
        return std::make_unique<FlangerProcessor>(host, kSlot);
    return std::make_unique<ChorusProcessor>(host, kSlot);
}

float Hostile(std::mt19937& random)
{
    switch (random() % 8)
    {
        case 0: return std::numeric_limits<float>::quiet_NaN();
        case 1: return (random() & 1) ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        case 2: return 1e-40f; // denormal
        case 3: return -std::numeric_limits<float>::denorm_min();
        case 4: return (random() & 1) ? 1.0f : -1.0f;
        default: return std::uniform_real_distribution<float>(-1.0f, 1.0f)(random);
    }
}

// The largest magnitude of the block's samples; -1 when one is not finite.
float Peak(SignalBuffer& audio)
{
    float peak = 0.0f;
    const auto take = [&](float v) { peak = std::isfinite(v) && peak >= 0.0f ? std::max(peak, std::abs(v)) : -1.0f; };
    if (audio.kind == Mono)
        for (float v : audio.AsMono()->samples)
            take(v);
    else
    {
        StereoBlock* s = audio.AsStereo();
        for (int i = 0; i < kMaxSignalSamples; ++i)
        {
            take(s->left[i]);
            take(s->right[i]);
        }
    }
    return peak;
}
}

TEST(ATKEffectsBounds, HostileAudioThenSilenceStaysFiniteDiesAwayAndAllocatesNothing)
{
    for (const char* name : { "Delay", "Flanger", "Chorus" })
    {
        SlotHost host;
        auto processor = Make(name, host);
        auto& effect = static_cast<ATKEffect&>(*processor->GetModule());
        effect.SetParameter(1, 1.0); // the Delay's largest feedback, the Flanger's and Chorus's extreme
        effect.SetParameter(0, std::string(name) == "Delay" ? 0.0 : 1.0); // echoes every 50 ms
        host.Commit(kSlot);
        processor->SetSampleRate(44100, 128);
        std::mt19937 random(7);
        VoderirFrame frame;
        SignalBuffer audio(128);
        allocation_counter::ScopedAllocationWatch watch;
        for (int b = 0; b < 400; ++b)
        {
            const int count = b % 7 == 0 ? int(random() % 257) : 128;
            if (b % 3 == 0)
            {
                MonoBlock* m = audio.AsMono();
                m->count = count;
                for (float& v : m->samples)
                    v = Hostile(random);
            }
            else
            {
                StereoBlock* s = audio.AsStereo();
                s->count = count;
                for (int i = 0; i < kMaxSignalSamples; ++i)
                {
                    s->left[i] = Hostile(random);
                    s->right[i] = Hostile(random);
                }
            }
            processor->ProcessAudio(audio, &frame);
            // Samples past the count are not the effect's: only the counted ones must be finite.
            StereoBlock* s = audio.AsStereo();
            for (int i = 0; i < std::min(count, kMaxSignalSamples); ++i)
                ASSERT_TRUE(std::isfinite(s->left[i]) && std::isfinite(s->right[i])) << name << " block " << b;
        }
        // Silence: the feedback at 0.9 needs about 330 echoes of 50 ms to fall below 1e-15.
        float last = 0.0f;
        for (int b = 0; b < 6000; ++b)
        {
            StereoBlock* s = audio.AsStereo();
            s->count = 128;
            std::fill(s->left, s->left + kMaxSignalSamples, 0.0f);
            std::fill(s->right, s->right + kMaxSignalSamples, 0.0f);
            processor->ProcessAudio(audio, &frame);
            last = Peak(audio);
            ASSERT_GE(last, 0.0f) << name;
        }
        EXPECT_LT(last, 1e-15f) << name;
        EXPECT_EQ(watch.Count(), 0) << name;
        audio.Clear();
    }
}

TEST(ATKEffectsBounds, RatesOfZeroNegativeOrAboveTheLargestBuildNothingThatThrows)
{
    for (const char* name : { "Delay", "Flanger", "Chorus" })
        for (int rate : { 0, -1, -2147483647 - 1, 384001, 2147483647, 384000, 1 })
        {
            SlotHost host;
            auto processor = Make(name, host);
            host.Commit(kSlot);
            auto& effect = static_cast<ATKEffect&>(*processor->GetModule());
            EXPECT_NO_THROW(processor->SetSampleRate(rate, 128)) << name << " " << rate;
            for (int i = 0; i < 3; ++i)
                EXPECT_NO_THROW(effect.SetParameter(i, i == 0 ? 0.0 : 1.0)) << name << " " << rate;
            VoderirFrame frame;
            SignalBuffer audio(128);
            for (int b = 0; b < 3; ++b)
            {
                StereoBlock* s = audio.AsStereo();
                s->count = 128;
                for (int i = 0; i < 128; ++i)
                    s->left[i] = s->right[i] = i == 0 ? 1.0f : 0.0f;
                processor->ProcessAudio(audio, &frame);
                ASSERT_GE(Peak(audio), 0.0f) << name << " " << rate;
            }
            EXPECT_EQ(effect.GetLeftUnit() != nullptr, ATKEffect::IsUsableRate(rate) && std::string(name) != "Flanger")
                << name << " " << rate;
            audio.Clear();
        }
}
} // namespace atk_effects_bounds_test
