// The Mixer on a full lane block (four lanes of one 128-sample frame, a voice driving the scope)
// and the Gain on a stereo frame, each as a share of the frame's real-time duration at 44100 Hz.
// Each iteration also copies the prepared input into the block.
#include "bench/RealTimeFraction.h"
#include "engine/SignalBuffer.h"
#include "modules/effects/GainModule.h"
#include "modules/effects/GainProcessor.h"
#include "modules/effects/MixerModule.h"
#include "modules/effects/MixerProcessor.h"
#include "tests/modules/framework/FakeModuleAPI.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

namespace
{
// At 44100 Hz a frame of 128 samples lasts about 2.9 ms, the duration both benchmarks measure
// against.
constexpr int kFrame = 128;
constexpr double kRate = 44100.0;
}

static void MixerFullLaneBlock(benchmark::State& state)
{
    FakeModuleAPI host;
    MixerProcessor mixer(host, 26, LoadData {});
    // The slot number 26 matches the one given to the mixer's constructor, and the Gain benchmark
    // pairs its 3 the same way.
    ModulationDesc* table = host.GetProcessModulations(26);
    const float values[7] = { 0.6f, 0.7f, 0.8f, 0.7f, 0.2f, 0.5f, 0.9f };
    for (int i = 0; i < 7; ++i)
        table[i].SetValue(values[i]);
    mixer.SetSampleRate(kRate, kFrame);

    LaneBlock input {};
    input.count = kFrame;
    for (int l = 0; l < 4; ++l)
    {
        input.blocks[l].count = kFrame;
        for (int k = 0; k < kFrame; ++k)
        {
            // The phase step grows with the lane, from 0.05 radians a sample in lane 0 to 0.2 in
            // lane 3, so the four lanes carry different signals.
            input.blocks[l].left[k] = 0.2f * std::sin(0.05f * float(k * (l + 1)));
            input.blocks[l].right[k] = 0.2f * std::cos(0.03f * float(k * (l + 1)));
        }
    }
    VoderirFrame frame;
    frame.voices.AddVoice(VoderirFrame::Voice(1, 57, 80.0f, 57.0f, false, 0));

    SignalBuffer audio(kFrame);
    MeasureRealTimeShare(state, kFrame / kRate, [&] {
        // ProcessAudio gets the buffer by reference, so the copy makes each pass start from the
        // same input whatever the last one left there.
        std::memcpy(audio.AsLanes(), &input, sizeof(input));
        mixer.Module().ProcessAudio(audio, &frame);
        benchmark::DoNotOptimize(audio.payload);
    });
    audio.Clear();
}
BENCHMARK(MixerFullLaneBlock);

static void GainStereoFrame(benchmark::State& state)
{
    FakeModuleAPI host;
    GainProcessor gain(host, 3, LoadData {});
    host.GetProcessModulations(3)[GainModule::kEnable].SetValue(1.0);
    host.GetProcessModulations(3)[GainModule::kGain].SetValue(0.6);
    VoderirFrame frame;
    // Six voices with ids 1 to 6 on notes 40, 45 and so on up to 65.
    for (int v = 0; v < 6; ++v)
        frame.voices.AddVoice(VoderirFrame::Voice(1 + v, 40 + 5 * v, 80.0f, 40.0f + 5.0f * float(v), false, 0));

    SignalBuffer audio(kFrame);
    MeasureRealTimeShare(state, kFrame / kRate, [&] {
        // Refilled in each pass for the same reason as the Mixer's copy, and timed with it.
        StereoBlock* s = audio.AsStereo();
        for (int k = 0; k < kFrame; ++k)
            s->left[k] = s->right[k] = 0.1f;
        // ProcessFrame is an argument here, so it runs before ProcessAudio and its cost counts
        // too; the Mixer benchmark times ProcessAudio alone.
        gain.Module().ProcessAudio(audio, gain.Module().ProcessFrame(&frame));
        benchmark::DoNotOptimize(audio.payload);
    });
    audio.Clear();
}
BENCHMARK(GainStereoFrame);
