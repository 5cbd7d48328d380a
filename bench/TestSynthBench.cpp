// The Test synth: how long one module takes to build (its 64 wavetables), and one 128-sample frame
// of 16 held notes as a share of that frame's real-time duration at 44100 Hz.
#include "bench/RealTimeFraction.h"
#include "engine/SignalBuffer.h"
#include "modules/synths/StringsModule.h"
#include "tests/modules/framework/FakeModuleAPI.h"

#include <benchmark/benchmark.h>

#include <memory>

static void TestSynthConstruction(benchmark::State& state)
{
    FakeModuleAPI api;
    for (auto _ : state)
    {
        auto module = std::make_unique<StringsModule>(api);
        benchmark::DoNotOptimize(module->Table(60));
    }
}
BENCHMARK(TestSynthConstruction)->Unit(benchmark::kMillisecond)->Iterations(2);

static void TestSynthSixteenHeldNotes(benchmark::State& state)
{
    FakeModuleAPI api;
    StringsModule module(api);
    api.process = api.edit;
    module.SetSampleRate(false, 44100, 128);
    VoderirFrame frame;
    frame.durationInMs = 128.0f / 44.1f;
    for (int k = 0; k < VoderirFrame::maxVoices; ++k)
        frame.voices.AddVoice(VoderirFrame::Voice(5000 + k, 40 + 3 * k, 100.0f, float(40 + 3 * k), false, 0));
    MeasureRealTimeShare(state, 128.0 / 44100.0, [&] {
        SignalBuffer buffer(128);
        buffer.AsStereo();
        benchmark::DoNotOptimize(module.ProcessAudio(buffer, &frame));
        buffer.Clear();
        for (int k = 0; k < frame.voices.numVoices; ++k)
        {
            auto& v = frame.voices.voices[k];
            v.Update(v.Pitch(), 100.0f, 0.5f, frame.durationInMs);
        }
    });
}
BENCHMARK(TestSynthSixteenHeldNotes);
