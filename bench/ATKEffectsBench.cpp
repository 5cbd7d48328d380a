// Delay, Flanger and Chorus on stereo 128-sample blocks at 44100 Hz, each as a share of one core
// (target 1 % each).
#include "bench/RealTimeFraction.h"
#include "bench/TwoPartialGuitar.h"
#include "engine/SignalBuffer.h"
#include "modules/effects/atk/ChorusProcessor.h"
#include "modules/effects/atk/DelayProcessor.h"
#include "modules/effects/atk/FlangerProcessor.h"
#include "modules/framework/LoadData.h"
#include "modules/framework/VoderirFrame.h"
#include "tests/modules/framework/FakeModuleAPI.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int kFrame = 128, kSlot = 14;
constexpr double kRate = 44100.0;

// Shared measuring loop for the three effects. Each benchmark passes a fresh host and processor,
// so no delay line or modulation value carries over from one to another.
void StereoBlocks(benchmark::State& state, ModuleHostProcessor& effect, FakeModuleAPI& host)
{
    host.GetProcessModulations(kSlot)[2].SetValue(0.5);
    effect.SetSampleRate(kRate, kFrame);
    VoderirFrame frame;
    SignalBuffer audio(kFrame);
    // A second of input made beforehand, so the figure is the effect's alone.
    constexpr int kTable = 344 * kFrame;
    // 344 blocks of 128 make 44032 samples, just under a second at 44100 Hz.
    std::vector<float> left(kTable), right(kTable);
    for (int t = 0; t < kTable; ++t)
    {
        left[size_t(t)] = TwoPartialGuitar(t);
        // The offset of 17 samples gives the two channels different signals.
        right[size_t(t)] = TwoPartialGuitar(t + 17);
    }
    int at = 0;
    // One block lasts 128 / 44100 s, about 2.9 ms, so the 1 % target allows roughly 29 µs per
    // call.
    MeasureRealTimeShare(state, kFrame / kRate, [&] {
        StereoBlock* s = audio.AsStereo();
        s->count = kFrame;
        // Refilled on each pass, so the effect starts from the prepared input whatever the
        // previous call left in the buffer.
        std::copy_n(left.begin() + at, kFrame, s->left);
        std::copy_n(right.begin() + at, kFrame, s->right);
        // The table holds whole blocks, so the last start is 43904 and the next wraps to exactly
        // 0; no copy runs past the end.
        at = (at + kFrame) % kTable;
        effect.ProcessAudio(audio, &frame);
        benchmark::DoNotOptimize(audio.payload);
    });
    state.counters["target_percent"] = 1.0;
    audio.Clear();
}
}

static void DelayStereoBlock(benchmark::State& state)
{
    FakeModuleAPI host;
    DelayProcessor delay(host, kSlot, LoadData {});
    StereoBlocks(state, delay, host);
}
BENCHMARK(DelayStereoBlock);

static void FlangerStereoBlock(benchmark::State& state)
{
    FakeModuleAPI host;
    FlangerProcessor flanger(host, kSlot);
    StereoBlocks(state, flanger, host);
}
BENCHMARK(FlangerStereoBlock);

static void ChorusStereoBlock(benchmark::State& state)
{
    FakeModuleAPI host;
    ChorusProcessor chorus(host, kSlot);
    StereoBlocks(state, chorus, host);
}
BENCHMARK(ChorusStereoBlock);
