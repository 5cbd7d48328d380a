// The model-based instruments: one module at 44.1 kHz in 128-sample frames playing six held
// notes, low ones (127 partials each) and from A3 up, as a share of one core, and how many such
// voices fit in a tenth of a core; "Piano MOD"'s construction, first (the model parsed) and while
// another holds the parsed model.
#include "bench/RealTimeFraction.h"
#include "engine/SignalBuffer.h"
#include "modules/framework/LoadData.h"
#include "modules/synths/ROAM2Module.h"
#include "tests/modules/framework/FakeModuleAPI.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

static void ModelInstrumentSixVoices(benchmark::State& state)
{
    const int lowest = int(state.range(0));
    FakeModuleAPI api;
    ROAM2Module module(api, "Trombone", LoadData {});
    api.process = api.edit;
    module.SetSampleRate(false, 44100, 128);
    VoderirFrame frame;
    frame.durationInMs = 128.0f / 44.1f;
    for (int k = 0; k < 6; ++k)
        frame.voices.AddVoice(VoderirFrame::Voice(7000 + k, lowest + k, 100.0f, float(lowest + k), false, 0));
    auto step = [&] {
        SignalBuffer buffer(128);
        buffer.AsStereo();
        benchmark::DoNotOptimize(module.ProcessAudio(buffer, &frame));
        for (int k = 0; k < frame.voices.numVoices; ++k)
        {
            auto& v = frame.voices.voices[k];
            v.Update(v.Pitch(), 100.0f, 0.5f, frame.durationInMs);
        }
    };
    for (int settle = 0; settle < 50; ++settle)
        step();
    MeasureRealTimeShare(state, 128.0 / 44100.0, step);
    const double share = state.counters["rt_percent"];
    state.counters["voices_in_10_percent"] = share > 0.0 ? std::floor(10.0 / (share / 6.0)) : 0.0;
    int partials = 0;
    for (int k = 0; k < module.NumEntries(); ++k)
        partials += static_cast<const ROAM2Module::ROAMVoice*>(module.EntryAt(k).voice.get())->GetPartialLimit();
    state.counters["partials"] = partials;
}
// Notes 40..45 (127 partials each) and A3 (57) to D4.
BENCHMARK(ModelInstrumentSixVoices)->Arg(40)->Arg(57);

static void PianoModelConstruction(benchmark::State& state)
{
    const bool cached = state.range(0) != 0;
    FakeModuleAPI api;
    std::unique_ptr<ROAM2Module> holder;
    if (cached)
        holder = std::make_unique<ROAM2Module>(api, "Piano", LoadData {});
    for (auto _ : state)
    {
        ROAM2Module module(api, "Piano", LoadData {});
        benchmark::DoNotOptimize(module.GetModel().FilledSlots());
    }
}
// 0: the model unpacked and parsed; 1: shared with a module that holds it.
BENCHMARK(PianoModelConstruction)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
