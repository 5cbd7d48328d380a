// The code module's frame step with 8 held voices: four still played, four released and held
// (a held chord, so that the count stays 8 however long the benchmark runs).
#include "modules/framework/CodeModule.h"
#include "modules/framework/FakeModuleAPI.h"
#include "modules/framework/LoadData.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
void CodeModuleProcessFrame(benchmark::State& state)
{
    FakeModuleAPI api;
    CodeModule module(api, LoadData {});
    module.SetMode(CodeModule::holdChord);

    VoderirFrame input;
    input.durationInMs = 2.9f;
    for (int i = 0; i < 8; ++i)
    {
        VoderirFrame::Voice v(7000 + i, 50 + i, 100.0f, 50.0f + float(i), false, 0);
        v.SetLevel(100.0f);
        input.voices.AddVoice(v);
    }
    module.ProcessFrame(&input);
    api.GetProcessModulations(0)[CodeModule::kSwitch].SetValue(1.0);
    for (int i = 0; i < 8; ++i)
        input.voices.voices[i].age = 2;
    input.voices.numVoices = 4; // the other four are released
    for (auto _ : state)
        benchmark::DoNotOptimize(module.ProcessFrame(&input));
    state.SetLabel(std::to_string(module.HeldFrame().voices.numVoices) + " held voices");
}
}

BENCHMARK(CodeModuleProcessFrame);
