// One frame of each step-grid module with eight held notes, the transport moving a sixteenth
// every few frames, as a share of the real-time duration of a 128-sample frame at 44100 Hz. Each
// iteration includes the post-process step that hands the edited grid to the audio side.
#include "bench/RealTimeFraction.h"
#include "modules/notes/ArpeggiatorModule.h"
#include "modules/notes/SequencerModule.h"
#include "modules/notes/ShredderModule.h"
#include "tests/modules/framework/FakeModuleAPI.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
constexpr int kFrame = 128;
constexpr double kRate = 44100.0;

struct MovingTransport : FakeModuleAPI
{
    PlayHeadInfo GetPlayHead() override { return head; }
    PlayHeadInfo head;
};

template <typename Module>
void OneFrame(benchmark::State& state)
{
    MovingTransport host;
    Module module(host, LoadData {});
    std::mt19937 random(3);
    for (int r = 0; r < Module::numRows; ++r)
        for (int k = 0; k < Module::numSteps; ++k)
            if (random() % 4 == 0)
                module.SetCell(0, r, k, 1);
    host.edit[Module::kSwitch].SetValue(1.0);
    host.process = host.edit;
    module.SetSampleRate(false, int(kRate), kFrame);

    VoderirFrame input;
    input.durationInMs = float(kFrame * 1000.0 / kRate);
    for (int i = 0; i < 8; ++i)
        input.voices.AddVoice(VoderirFrame::Voice(100 + i, 48 + 3 * i, 90.0f, float(48 + 3 * i), false, 0));
    host.head.playing = 1;
    int frame = 0;
    MeasureRealTimeShare(state, kFrame / kRate, [&] {
        host.head.beats = double(frame++) * kFrame / kRate * 2.0; // 120 bpm
        for (int i = 0; i < 8; ++i)
            input.voices.voices[i].Update(float(48 + 3 * i) + 0.1f, 80.0f, 0.5f, input.durationInMs);
        const VoderirFrame* out = module.ProcessFrame(&input);
        module.PostProcess(out);
        benchmark::DoNotOptimize(out);
    });
}
}

static void SequencerFrame(benchmark::State& state)
{
    OneFrame<SequencerModule>(state);
}
BENCHMARK(SequencerFrame);

static void ArpeggiatorFrame(benchmark::State& state)
{
    OneFrame<ArpeggiatorModule>(state);
}
BENCHMARK(ArpeggiatorFrame);

static void ShredderFrame(benchmark::State& state)
{
    OneFrame<ShredderModule>(state);
}
BENCHMARK(ShredderFrame);
