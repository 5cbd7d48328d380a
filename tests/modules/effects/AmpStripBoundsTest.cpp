// The tube pre-amp and the DoridArav strip on hostile audio: not-a-number, infinities, denormals,
// full-scale noise and silence give finite output, and their audio steps neither allocate nor wait.
#include "EffectTestRig.h"

#include "modules/effects/DoridAravModule.h"
#include "modules/effects/atk/PreAmpModule.h"
#include "modules/effects/atk/TubeAmpProcessor.h"
#include "modules/framework/VoderirFrame.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace effect_tests;

namespace
{
// 128 samples are about 2.9 ms at 44100 Hz, so the six blocks given to each kind last about 17 ms.
constexpr int kBlock = 128;

// Gives the k-th sample of a kind of signal. Kinds 1 and 2 depend on k and kinds 3 and 4 draw from
// the generator, while kind 5 has no case of its own and falls to the default, silence. For kind
// 2, k = 0, 1, 2 gives -1e-41, 0 and 1e-41, which are below the smallest normal float of about
// 1.2e-38.
float Hostile(int kind, std::mt19937& random, int k)
{
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    switch (kind)
    {
        case 0: return std::numeric_limits<float>::quiet_NaN();
        case 1: return k % 2 == 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        case 2: return 1e-41f * float(k % 3 - 1); // denormals
        case 3: return noise(random) > 0.0f ? 1.0f : -1.0f;
        case 4: return noise(random);
        default: return 0.0f;
    }
}

// Runs one processor through all the kinds and then a plain sine. The module accessor is a plain
// function pointer, and since a lambda cannot be deduced to one, callers name both template
// arguments.
template <typename Processor, typename Module>
void Exercise(const char* name, Module& (*module)(Processor&))
{
    SlotHost host;
    Processor processor(host, 7, LoadData {});
    ModulationDesc* edit = host.GetRenderModulations(7);
    for (int i = 0; i < 7; ++i)
        edit[i].SetValue(1.0); // everything up: most gain, drive on
    host.Commit(7);
    processor.SetSampleRate(44100, kBlock);
    std::mt19937 random(7);
    VoderirFrame frame;
    // Each hostile kind, then silence after it: what went in must not stay in the state.
    for (const int kind : { 0, 5, 1, 5, 2, 5, 3, 4, 0, 4, 5 })
        for (const bool stereo : { true, false })
            for (int block = 0; block < 6; ++block)
            {
                // The buffer is new for each block but the processor and frame are not, so
                // anything a bad block leaves behind is still there for the next one.
                SignalBuffer audio(kBlock);
                float* samples = stereo ? audio.AsStereo()->left : audio.AsMono()->samples;
                for (int k = 0; k < kBlock; ++k)
                {
                    samples[k] = Hostile(kind, random, k);
                    if (stereo)
                        audio.AsStereo()->right[k] = Hostile(kind, random, k + 1);
                }
                {
                    // The watch opens after the buffer is made and filled, so the counts leave out
                    // the test's own preparation.
                    allocation_counter::ScopedAllocationWatch watch;
                    module(processor).ProcessAudio(audio, &frame);
                    ASSERT_EQ(watch.Count(), 0) << name;
                    ASSERT_EQ(watch.Locks(), 0) << name;
                    ASSERT_EQ(watch.Waits(), 0) << name;
                }
                // Both channels are read for mono input too, so a mono block must also come out
                // finite on the right.
                const StereoBlock* out = audio.AsStereo();
                for (int k = 0; k < kBlock; ++k)
                {
                    ASSERT_TRUE(std::isfinite(out->left[k])) << name << " kind " << kind << " " << k;
                    ASSERT_TRUE(std::isfinite(out->right[k])) << name << " kind " << kind << " " << k;
                    // The level is judged only in the last silent block, after at least 5 * 128 =
                    // 640 samples of silence, which leaves a tail time to decay.
                    if (kind == 5 && block == 5)
                        ASSERT_LT(std::abs(out->left[k]), 2.0f) << name;
                }
                audio.Clear();
            }
    // And it still plays: nothing hostile stuck in a filter or the triode.
    float low = 0.0f, high = 0.0f;
    for (int block = 0; block < 20; ++block)
    {
        SignalBuffer audio(kBlock);
        // The phase counts on across blocks, so the sine has no jumps. A step of 0.06 radians per
        // sample is about 421 Hz at 44100 Hz.
        for (int k = 0; k < kBlock; ++k)
            audio.AsMono()->samples[k] = 0.3f * std::sin(0.06f * float(block * kBlock + k));
        module(processor).ProcessAudio(audio, &frame);
        // Blocks 0 to 10 only let the state settle. Blocks 11 to 19 are measured, 1152 samples or
        // about eleven periods.
        for (int k = 0; block > 10 && k < kBlock; ++k)
        {
            low = std::min(low, audio.AsStereo()->left[k]);
            high = std::max(high, audio.AsStereo()->left[k]);
        }
        audio.Clear();
    }
    // Not-a-number output fails here as well: its comparisons are false, so low and high would
    // both stay 0.
    EXPECT_GT(high - low, 0.01f) << name;
}
}

TEST(AmpStripBounds, HostileAudioGivesFiniteOutputWithoutAllocatingOrWaiting)
{
    Exercise<TubeAmpProcessor, PreAmpModule>("Tube Amp", [](TubeAmpProcessor& p) -> PreAmpModule& { return p.Module(); });
    Exercise<DoridAravProcessor, DoridArav::DoridAravModule>(
        "DoridArav", [](DoridAravProcessor& p) -> DoridArav::DoridAravModule& { return p.Module(); });
}
