// The display modules on hostile audio and frames: not-a-number, infinities, denormals, huge
// levels, full-scale noise and silence, in mono, stereo, lane and spectral buffers of every count
// 0..256, with sixteen voices of broken levels. Every displayed value stays finite, the audio
// leaves as it came, and no audio step allocates, locks or waits.
#include "EffectTestRig.h"

#include "modules/effects/LatencyMeasureProcessor.h"
#include "modules/effects/LatencyMeasureModule.h"
#include "modules/effects/SoundstageProcessor.h"
#include "modules/effects/SpectrumModule.h"
#include "modules/effects/SpectrumProcessor.h"
#include "modules/framework/VoderirFrame.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace display_modules_bounds_test
{
using namespace effect_tests;

// Kinds 0 to 5 pick a signal and any other number gives silence; the test uses 6 for that. k
// varies the sign or level between neighbours, and the generator advances only for the noisy
// kinds.
float Hostile(int kind, std::mt19937& random, int k)
{
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    switch (kind)
    {
        case 0: return std::numeric_limits<float>::quiet_NaN();
        case 1: return k % 2 == 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        // Runs through a negative denormal, zero and a positive denormal.
        case 2: return 1e-41f * float(k % 3 - 1);
        case 3: return noise(random) > 0.0f ? 1.0f : -1.0f;
        // Just below the largest float, so adding or squaring such samples overflows to infinity.
        case 4: return 3e38f * noise(random);
        case 5: return noise(random);
        default: return 0.0f;
    }
}

// A frame of sixteen voices whose levels run through the hostile values.
VoderirFrame HostileVoices(std::mt19937& random, int kind)
{
    VoderirFrame frame;
    for (int v = 0; v < 16; ++v)
    {
        VoderirFrame::Voice voice(100 + v, 40 + v, 90.0f, 40.0f + float(v), false, 0);
        // Scaling to 127 pushes most of the huge levels past the float range, so that kind brings
        // infinite voice levels too.
        voice.SetLevel(Hostile(kind, random, v) * 127.0f);
        frame.voices.AddVoice(voice);
    }
    return frame;
}

// Fills a buffer of one of four kinds with hostile samples; returns a copy of its payload bytes.
std::vector<uint8_t> Fill(SignalBuffer& audio, int shape, int kind, int count, std::mt19937& random)
{
    size_t bytes = 0;
    // Room for eight pointers: four stereo lane blocks or eight spectral lanes. It must grow if
    // either buffer type does.
    float* channels[8] = {};
    int numChannels = 0;
    switch (shape)
    {
        case 0: channels[numChannels++] = audio.AsMono()->samples; bytes = sizeof(MonoBlock); break;
        case 1:
            channels[numChannels++] = audio.AsStereo()->left;
            channels[numChannels++] = audio.AsStereo()->right;
            bytes = sizeof(StereoBlock);
            break;
        case 2:
            for (auto& b : audio.AsLanes()->blocks)
            {
                b.count = count;
                channels[numChannels++] = b.left;
                channels[numChannels++] = b.right;
            }
            bytes = sizeof(LaneBlock);
            break;
        default:
            for (auto& lane : audio.AsSpectral(0.5)->lanes)
                channels[numChannels++] = lane;
            bytes = sizeof(SpectralBlock);
    }
    audio.count = count;
    if (shape == 0)
        audio.AsMono()->count = count;
    if (shape == 1)
        audio.AsStereo()->count = count;
    // Fills the full capacity and not just count samples, so a module that reads past count meets
    // hostile values, and one that writes there changes the saved copy.
    for (int c = 0; c < numChannels; ++c)
        for (int k = 0; k < kMaxSignalSamples; ++k)
            channels[c][k] = Hostile(kind, random, k + c);
    // Taken after the counts are set, so the comparison also notices a changed count inside the
    // block.
    const auto* p = static_cast<const uint8_t*>(audio.payload);
    return std::vector<uint8_t>(p, p + bytes);
}

// The same three processors live through all 288 combinations, so a bad value kept in their state
// shows up in later rounds. The silent rounds between hostile ones test this best. The soundstage
// has no displayed values checked here and takes part for the audio and allocation checks.
TEST(DisplayModulesBounds, DisplayedValuesStayFiniteAndTheAudioPassesUntouched)
{
    SlotHost host;
    LatencyMeasureProcessor latency(host, 7);
    SpectrumProcessor spectrum(host, 8);
    SoundstageProcessor stage(host, 9);
    std::vector<ModuleHostProcessor*> processors { &latency, &spectrum, &stage };
    for (ModuleHostProcessor* p : processors)
        p->SetSampleRate(44100, 128);
    std::mt19937 random(11);
    // 0 and 1 are the smallest cases, and 255 and 256 exceed the 128 samples the processors were
    // prepared for.
    const int counts[] = { 0, 1, 17, 128, 255, 256 };
    for (const int kind : { 0, 6, 1, 6, 2, 3, 4, 6, 5, 0, 5, 6 })
        for (int shape = 0; shape < 4; ++shape)
            for (const int count : counts)
            {
                SCOPED_TRACE(::testing::Message() << "kind " << kind << ", shape " << shape << ", count " << count);
                const VoderirFrame frame = HostileVoices(random, kind);
                for (ModuleHostProcessor* p : processors)
                {
                    // A fresh buffer for each processor, so none of them sees audio another has
                    // handled.
                    SignalBuffer audio(128);
                    const std::vector<uint8_t> before = Fill(audio, shape, kind, count, random);
                    {
                        // The inner scope starts after the buffer and its copy have allocated, so
                        // the counts belong to the processing step.
                        allocation_counter::ScopedAllocationWatch watch;
                        p->ProcessAudio(audio, &frame);
                        ASSERT_EQ(watch.Count(), 0);
                        ASSERT_EQ(watch.Locks(), 0);
                        ASSERT_EQ(watch.Waits(), 0);
                    }
                    // Compares bytes, since a NaN never equals itself as a float.
                    ASSERT_EQ(std::memcmp(audio.payload, before.data(), before.size()), 0) << "the audio as it came";
                    audio.Clear();
                }
                for (int k = 0; k < LatencyMeasureModule::kHistory; ++k)
                {
                    ASSERT_TRUE(std::isfinite(latency.Module().AudioPeak(k))) << k;
                    ASSERT_TRUE(std::isfinite(latency.Module().VoiceLevel(k))) << k;
                }
                for (int i = 0; i < SpectrumModule::kBins; ++i)
                {
                    const float v = spectrum.Module().GetCurve(i);
                    // Written as a range inside ASSERT_TRUE because NaN fails both comparisons, so
                    // no separate finite check is needed.
                    ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << i << " " << v;
                }
            }
    // After all that, both still measure: a full-scale sample and a sine at a bin's frequency.
    SignalBuffer audio(128);
    StereoBlock* s = audio.AsStereo();
    // Clears the count along with the samples, so count has to be set afterwards.
    std::memset(s, 0, sizeof(StereoBlock));
    s->count = audio.count = 128;
    s->left[3] = -1.0f;
    VoderirFrame none;
    latency.ProcessAudio(audio, &none);
    // The newest measurement is at the end of the history. The sample is -1, so the peak is taken
    // from the absolute value.
    EXPECT_EQ(latency.Module().AudioPeak(LatencyMeasureModule::kHistory - 1), 1.0f);
    const double hz = spectrum.Module().GetFrequency(60);
    // at runs on across blocks to keep the sine's phase unbroken. 400 blocks are 51200 samples,
    // over a second, which gives the curve time to leave the hostile rounds behind and settle.
    for (int64_t block = 0, at = 0; block < 400; ++block)
    {
        for (int k = 0; k < 128; ++k, ++at)
            s->left[k] = 0.5f * float(std::sin(2.0 * M_PI * hz * double(at) / 44100.0));
        spectrum.ProcessAudio(audio, &none);
    }
    // The curve runs downwards, with 0 at full scale and 1 at -100 dB. An amplitude of 0.5 is
    // -6.02 dB, so the expected value is 1 - 93.98 / 100 = 0.0602.
    EXPECT_NEAR(spectrum.Module().GetCurve(60), 1.0f - (20.0f * std::log10(0.5f) + 100.0f) / 100.0f, 0.003f);
    audio.Clear();
}
} // namespace display_modules_bounds_test
