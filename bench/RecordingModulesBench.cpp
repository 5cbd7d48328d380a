// The Microphone's audio step (a device block of 128 samples drained into each 128-sample frame)
// and the recorder's (a stereo frame appended to the take), each as a share of the frame's real
// time at 44100 Hz; and the time a full ten-minute take takes to be written when the recorder
// goes, which a user waits for when the patch changes.
#include "bench/AudioBlockShare.h"
#include "bench/TemporaryHome.h"
#include "modules/effects/MicrophoneModule.h"
#include "modules/effects/MicrophoneProcessor.h"
#include "modules/effects/RecordWavModule.h"
#include "modules/effects/RecordWavProcessor.h"
#include "modules/framework/DataFiles.h"
#include "tests/modules/framework/FakeModuleAPI.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace
{
constexpr int kFrame = 128;
constexpr double kRate = 44100.0;

void NoDeviceTypes(MicrophoneModule::DeviceTypes&) {}
}

static void MicrophoneFrame(benchmark::State& state)
{
    FakeModuleAPI host;
    MicrophoneProcessor microphone(host, 4, &NoDeviceTypes);
    host.GetProcessModulations(4)[MicrophoneModule::kEnable].SetValue(1.0);
    host.GetProcessModulations(4)[MicrophoneModule::kGain].SetValue(0.7);
    float device[kFrame];
    for (int k = 0; k < kFrame; ++k)
        device[k] = 0.3f * std::sin(0.07f * float(k));
    const float* channels[1] = { device };
    MeasureAudioBlocks(
        state, kFrame, kRate, [&](SignalBuffer& audio, long&) {
            audio.AsStereo();
            microphone.Module().Input().Deliver(channels, 1, kFrame);
        },
        [&](SignalBuffer& audio, const VoderirFrame* frame) { microphone.Module().ProcessAudio(audio, frame); });
}
BENCHMARK(MicrophoneFrame);

static void RecordWavFrame(benchmark::State& state)
{
    TemporaryHome home;
    FakeModuleAPI host;
    RecordWavProcessor recorder(host, 4);
    host.GetProcessModulations(4)[RecordWavModule::kRecord].SetValue(1.0);
    recorder.Module().SetSampleRate(false, int(kRate), kFrame);
    MeasureAudioBlocks(
        state, kFrame, kRate, [](SignalBuffer& audio, long& t) {
            StereoBlock* b = audio.AsStereo();
            for (int k = 0; k < kFrame; ++k)
                b->left[k] = b->right[k] = 0.3f * std::sin(0.01f * float(t + k));
            t += kFrame;
        },
        [&](SignalBuffer& audio, const VoderirFrame* frame) { recorder.Module().ProcessAudio(audio, frame); });
    state.counters["recorded_s"] = recorder.Module().RecordedCount() / kRate;
}
// Fewer frames than the ten minutes the recorder holds, so that every one is recorded.
BENCHMARK(RecordWavFrame)->Iterations(100000);

static void RecordWavTenMinuteTake(benchmark::State& state)
{
    TemporaryHome home;
    for (auto _ : state)
    {
        state.PauseTiming();
        FakeModuleAPI host;
        auto recorder = std::make_unique<RecordWavProcessor>(host, 4);
        host.GetProcessModulations(4)[RecordWavModule::kRecord].SetValue(1.0);
        recorder->Module().SetSampleRate(false, int(kRate), kFrame);
        VoderirFrame frame;
        SignalBuffer audio(kFrame);
        StereoBlock* b = audio.AsStereo();
        for (int k = 0; k < kFrame; ++k)
            b->left[k] = b->right[k] = 0.3f * std::sin(0.01f * float(k));
        while (!recorder->Module().IsFull())
            recorder->Module().ProcessAudio(audio, &frame);
        audio.Clear();
        state.counters["take_s"] = recorder->Module().RecordedCount() / kRate;
        state.ResumeTiming();
        recorder.reset(); // writes the take
    }
    GetUserDataFile().getChildFile("Temp").deleteRecursively();
}
BENCHMARK(RecordWavTenMinuteTake)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
