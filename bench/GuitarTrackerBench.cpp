// The whole guitar tracker module (front end, recognizers, frame copies) per mode, fed 256-sample
// blocks single-threaded, at 44.1 kHz on synthesised plucked strings.
//
// Cost: `rt_percent` of one core on a sustained six-note chord (the aim is below 3 %).
// Accuracy (one pass each, as counters): note-onset F1, the median delay from the true onset to
// the first frame holding the voice for E2-E4 and above E4, octave errors, and voices started on
// silence or -60 dBFS noise. The aim: 20 ms for E2-E4, 10 ms above, no octave errors, no voices
// on silence or noise.
#include "bench/OnsetScoring.h"
#include "bench/RealTimeFraction.h"
#include "engine/SignalBuffer.h"
#include "modules/framework/FakeModuleAPI.h"
#include "tracker/modules/Strandel2Module.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using namespace onset_scoring;
constexpr int kRate = 44100;

// A single-threaded tracker in the mode of a polyphony value, its set in place.
std::unique_ptr<Strandel2Module> MakeTracker(FakeModuleAPI& api, float polyphony)
{
    auto module = std::make_unique<Strandel2Module>(api, 10, false);
    api.GetProcessModulations(0)[Strandel2Module::kPolyphony].SetValue(polyphony);
    module->SetSampleRate(false, kRate, 256);
    module->WaitUntilSetReady(10000);
    return module;
}

void Feed(Strandel2Module& module, SignalBuffer& buffer, const float* samples)
{
    MonoBlock* mono = buffer.AsMono();
    buffer.count = mono->count = 256;
    std::copy_n(samples, 256, mono->samples);
    benchmark::DoNotOptimize(module.ProcessAudio(buffer, nullptr));
}

std::vector<TrackedFrame> Run(Strandel2Module& module, const std::vector<float>& audio)
{
    std::vector<TrackedFrame> frames;
    SignalBuffer buffer(256);
    for (size_t start = 0; start + 256 <= audio.size(); start += 256)
    {
        Feed(module, buffer, audio.data() + start);
        const VoderirFrame& f = module.OutputFrame();
        TrackedFrame out;
        out.seconds = double(start + 256) / kRate;
        for (int i = 0; i < f.voices.LiveCount(); ++i)
        {
            const auto& v = f.voices.voices[i];
            out.voices.push_back({ v.id, v.note, v.tag, v.age, v.Pitch(), v.Level() });
        }
        frames.push_back(std::move(out));
    }
    buffer.Clear();
    return frames;
}

void BM_GuitarTrackerBlock(benchmark::State& state)
{
    FakeModuleAPI api;
    auto module = MakeTracker(api, float(state.range(0)) * 0.5f);
    std::vector<Pluck> strum;
    int i = 0;
    for (int n : { 40, 47, 52, 56, 59, 64 })
        strum.push_back({ 0.05 + 0.015 * i++, n, 3.0 });
    const auto audio = RenderPlucks(strum, kRate, 3.2);
    const size_t first = size_t(0.3 * kRate) / 256 * 256, last = audio.size() - 256;
    size_t at = first;
    SignalBuffer buffer(256);
    MeasureRealTimeShare(state, 256.0 / kRate, [&] {
        Feed(*module, buffer, audio.data() + at);
        at = at + 256 > last ? first : at + 256;
    });
    buffer.Clear();
}
BENCHMARK(BM_GuitarTrackerBlock)->DenseRange(0, 2); // MONOPHONIC, NO BENDS, EXPRESSIVE

void BM_GuitarTrackerAccuracy(benchmark::State& state)
{
    const float polyphony = float(state.range(0)) * 0.5f;
    double t = 0.0;
    const std::vector<Pluck> plucks = SingleNoteScale(t);
    for (auto _ : state)
    {
        Onsets onsets;
        FakeModuleAPI api;
        auto module = MakeTracker(api, polyphony);
        Score(plucks, Run(*module, RenderPlucks(plucks, kRate, t + 0.2)), onsets);
        int onNoise = 0;
        for (double floorDbfs : { -1000.0, -60.0 })
        {
            FakeModuleAPI quietApi;
            auto quiet = MakeTracker(quietApi, polyphony);
            for (const TrackedFrame& f : Run(*quiet, RenderPlucks({}, kRate, 3.0, floorDbfs, 5)))
                for (const TrackedVoice& v : f.voices)
                    onNoise += v.age == 1 ? 1 : 0;
        }
        Report(state, onsets, onNoise);
    }
}
BENCHMARK(BM_GuitarTrackerAccuracy)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
