// The guitar recognizers as the guitar tracker runs them (tests/support's harness), on plucked
// strings synthesised here.
//
// Cost: one hop of each recognizer on a sustained six-note chord, as `rt_percent` of one
// 256-sample hop (1.0 = 1 % of one core); the aim is below 2 % for both together (the tracker's
// budget is 3 %).
//
// Accuracy (one pass each, as counters): note-onset F1 (an onset counts when a voice of its
// note starts within 50 ms, its first pitch within 50 cents), the median delay from the true
// onset to the frame that carries the voice's note-on, per register (E2-E4 and above E4), octave
// errors (voices starting an octave or two from a sounding note) and voices started on silence
// or -60 dBFS noise. The aim: within 20 ms for E2-E4, 10 ms above, no octave errors, no voices
// on silence or noise.
#include "bench/OnsetScoring.h"
#include "bench/RealTimeFraction.h"
#include "support/GuitarTrackerHarness.h"
#include "support/PluckedStrings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using namespace onset_scoring;
constexpr int kRate = 44100;
constexpr double kHopSeconds = 256.0 / kRate;

const std::vector<float>& ChordAudio()
{
    static const std::vector<float> audio = [] {
        std::vector<Pluck> strum;
        int i = 0;
        for (int n : {40, 47, 52, 56, 59, 64})
            strum.push_back({0.05 + 0.015 * i++, n, 3.0});
        return RenderPlucks(strum, kRate, 3.2);
    }();
    return audio;
}

// Hops through the chord's sustained part, over and over.
template <typename Process>
void HopsOnChord(benchmark::State& state, Process&& process)
{
    const std::vector<float>& audio = ChordAudio();
    const size_t first = size_t(0.3 * kRate) / 256 * 256, last = audio.size() - 256;
    size_t at = first;
    MeasureRealTimeShare(state, kHopSeconds, [&] {
        process(audio.data() + at);
        at = at + 256 > last ? first : at + 256;
    });
}

void BM_MonophonicRecognizerHop(benchmark::State& state)
{
    GuitarTrackerHarness h(kRate, false);
    HopsOnChord(state, [&](const float* block) { benchmark::DoNotOptimize(h.ProcessBlock(block)); });
}
BENCHMARK(BM_MonophonicRecognizerHop);

void BM_PolyphonicRecognizerHop(benchmark::State& state)
{
    GuitarRecognitionProcessor7 poly(GuitarTuning::Standard(), kRate);
    poly.SetSensitivity(0.07f);
    VoderirFrame frame;
    float scaled[256];
    HopsOnChord(state, [&](const float* block) {
        for (int i = 0; i < 256; ++i)
            scaled[i] = block[i] * 0.1f;
        HopReport report;
        benchmark::DoNotOptimize(poly.ProcessHop(scaled, 256, 0, frame, report));
    });
}
BENCHMARK(BM_PolyphonicRecognizerHop);

void BM_BothRecognizersHop(benchmark::State& state)
{
    GuitarTrackerHarness h(kRate, true);
    HopsOnChord(state, [&](const float* block) { benchmark::DoNotOptimize(h.ProcessBlock(block)); });
}
BENCHMARK(BM_BothRecognizersHop);

int VoicesOnSilenceAndNoise(int rate, bool polyphonic)
{
    int count = 0;
    for (double floorDbfs : {-1000.0, -60.0})
    {
        GuitarTrackerHarness h(rate, polyphonic);
        for (const TrackedFrame& f : h.Run(RenderPlucks({}, rate, 3.0, floorDbfs, 5)))
            for (const TrackedVoice& v : f.voices)
                count += v.age == 1 ? 1 : 0;
    }
    return count;
}

void BM_SingleNoteAccuracy(benchmark::State& state)
{
    const int rate = int(state.range(0));
    const bool polyphonic = state.range(1) != 0;
    double t = 0.0;
    const std::vector<Pluck> plucks = SingleNoteScale(t);
    for (auto _ : state)
    {
        Onsets onsets;
        GuitarTrackerHarness h(rate, polyphonic);
        Score(plucks, h.Run(RenderPlucks(plucks, rate, t + 0.2)), onsets);
        Report(state, onsets, VoicesOnSilenceAndNoise(rate, polyphonic));
    }
}
BENCHMARK(BM_SingleNoteAccuracy)->Args({44100, 0})->Args({48000, 0})->Args({44100, 1})->Args({48000, 1})
    ->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ChordAccuracy(benchmark::State& state)
{
    const int rate = int(state.range(0));
    const std::vector<std::vector<int>> chords = {
        {40, 47, 52, 56, 59, 64}, {45, 52, 57, 60, 64}, {43, 47, 50, 55, 59, 67}, {41, 48, 53, 57, 60, 65}};
    std::vector<Pluck> plucks;
    double t = 0.1;
    for (const auto& chord : chords)
    {
        for (size_t i = 0; i < chord.size(); ++i)
            plucks.push_back({t + 0.015 * double(i), chord[i], 0.9});
        t += 1.1;
    }
    for (auto _ : state)
    {
        Onsets onsets;
        GuitarTrackerHarness h(rate, true);
        Score(plucks, h.Run(RenderPlucks(plucks, rate, t + 0.2)), onsets);
        Report(state, onsets, 0);
    }
}
BENCHMARK(BM_ChordAccuracy)->Arg(44100)->Arg(48000)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
