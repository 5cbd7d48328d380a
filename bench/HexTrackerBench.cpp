// The hexaphonic tracker (six front ends and string stages, one per lane) fed 128-sample
// string-lane frames at 44.1 kHz, as slot 1 receives them.
//
// Cost: `rt_percent` of one core for all six lanes on a sustained strum (the aim is below 15 %).
// Accuracy per string (one pass each, as counters) on lines and strums synthesised per lane and on
// fluidsynth's steel guitar (program 25) one string per lane: note-onset F1, the median delay from
// the true onset to the first frame holding the voice, octave errors; beside them the guitar
// tracker on the mono sum of the lanes. Quiet material: notes per minute on silence, on -60 dBFS
// noise and on neighbour lanes that carry a line at -30 dB. The aims: a median delay of at most
// 20 ms on every string, F1 of at least 0.9 on single lines, no octave errors, no notes on
// silence, at most one false note a minute on noise.
#include "bench/OnsetScoring.h"
#include "bench/RealTimeFraction.h"
#include "engine/SignalBuffer.h"
#include "modules/framework/FakeModuleAPI.h"
#include "tracker/modules/HexGuitarModule.h"
#include "tracker/modules/Strandel2Module.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace onset_scoring;
constexpr int kRate = 44100;
constexpr int kFrame = 128;
constexpr int kOpen[6] = { 40, 45, 50, 55, 59, 64 };
using Lanes = std::array<std::vector<float>, 6>;
using LanePlucks = std::array<std::vector<Pluck>, 6>;

std::unique_ptr<HexGuitarModule> MakeHex(FakeModuleAPI& api)
{
    auto module = std::make_unique<HexGuitarModule>(api);
    module->SetSampleRate(false, kRate, kFrame);
    return module;
}

void Feed(HexGuitarModule& module, SignalBuffer& buffer, const Lanes& lanes, size_t start)
{
    LaneBlock* block = buffer.AsLanes();
    buffer.count = block->count = kFrame;
    for (int s = 0; s < 8; ++s)
    {
        float* lane = s % 2 == 0 ? block->blocks[s / 2].left : block->blocks[s / 2].right;
        for (int i = 0; i < kFrame; ++i)
            lane[i] = s < 6 && start + size_t(i) < lanes[size_t(s)].size() ? lanes[size_t(s)][start + size_t(i)] : 0.0f;
    }
    benchmark::DoNotOptimize(module.ProcessAudio(buffer, nullptr));
}

std::vector<TrackedFrame> RunHex(const Lanes& lanes)
{
    FakeModuleAPI api;
    auto module = MakeHex(api);
    std::vector<TrackedFrame> frames;
    SignalBuffer buffer(kFrame);
    for (size_t start = 0; start + kFrame <= lanes[0].size(); start += kFrame)
    {
        Feed(*module, buffer, lanes, start);
        const VoderirFrame& f = module->OutputFrame();
        TrackedFrame out;
        out.seconds = double(start + kFrame) / kRate;
        for (int i = 0; i < f.voices.LiveCount(); ++i)
        {
            const auto& v = f.voices.voices[i];
            out.voices.push_back({ v.id, v.note, module->StringOfVoice(i), v.age, v.Pitch(), v.Level() });
        }
        frames.push_back(std::move(out));
    }
    buffer.Clear();
    return frames;
}

// The guitar tracker (POLYPHONIC NO BENDS) on the mono sum, in 256-sample blocks.
std::vector<TrackedFrame> RunMonoSum(const Lanes& lanes)
{
    FakeModuleAPI api;
    auto module = std::make_unique<Strandel2Module>(api, 10, false);
    api.GetProcessModulations(0)[Strandel2Module::kPolyphony].SetValue(0.5f);
    module->SetSampleRate(false, kRate, 256);
    module->WaitUntilSetReady(10000);
    std::vector<TrackedFrame> frames;
    SignalBuffer buffer(256);
    for (size_t start = 0; start + 256 <= lanes[0].size(); start += 256)
    {
        MonoBlock* mono = buffer.AsMono();
        buffer.count = mono->count = 256;
        for (int i = 0; i < 256; ++i)
        {
            float sum = 0.0f;
            for (const auto& lane : lanes)
                sum += lane[start + size_t(i)];
            mono->samples[i] = sum;
        }
        module->ProcessAudio(buffer, nullptr);
        const VoderirFrame& f = module->OutputFrame();
        TrackedFrame out;
        out.seconds = double(start + 256) / kRate;
        for (int i = 0; i < f.voices.LiveCount(); ++i)
        {
            const auto& v = f.voices.voices[i];
            out.voices.push_back({ v.id, v.note, 0, v.age, v.Pitch(), v.Level() });
        }
        frames.push_back(std::move(out));
    }
    buffer.Clear();
    return frames;
}

// Each string plays frets 0, 2, 4, 5, 7, 9 and 12, 0.35 s each, 0.45 s apart; the strings start
// 70 ms after one another.
LanePlucks Lines(double& end)
{
    LanePlucks plucks;
    end = 0.0;
    for (int s = 0; s < 6; ++s)
    {
        double t = 0.1 + 0.07 * s;
        for (int fret : { 0, 2, 4, 5, 7, 9, 12 })
        {
            plucks[size_t(s)].push_back({ t, kOpen[s] + fret, 0.35, 0.0, 0.25 });
            t += 0.45;
        }
        end = std::max(end, t + 0.3);
    }
    return plucks;
}

// Open, fret 5 and fret 12 barre strums, strings 20 ms apart, 1 s each.
LanePlucks Strums(double& end)
{
    LanePlucks plucks;
    double t = 0.1;
    for (int fret : { 0, 5, 12, 0 })
    {
        for (int s = 0; s < 6; ++s)
            plucks[size_t(s)].push_back({ t + 0.02 * s, kOpen[s] + fret, 1.0, 0.0, 0.25 });
        t += 1.3;
    }
    end = t + 0.2;
    return plucks;
}

Lanes Synthesised(const LanePlucks& plucks, double seconds, double floorDbfs = -80.0)
{
    Lanes lanes;
    for (int s = 0; s < 6; ++s)
        lanes[size_t(s)] = RenderPlucks(plucks[size_t(s)], kRate, seconds, floorDbfs, unsigned(11 + s));
    return lanes;
}

// Empty lanes when fluidsynth or its soundfont is missing.
Lanes Fluid(const LanePlucks& plucks, double seconds)
{
    Lanes lanes;
    for (int s = 0; s < 6; ++s)
    {
        lanes[size_t(s)] = FluidsynthGuitar(plucks[size_t(s)], kRate, seconds);
        if (lanes[size_t(s)].empty())
            return {};
    }
    return lanes;
}

void BM_HexTrackerBlock(benchmark::State& state)
{
    LanePlucks strum;
    for (int s = 0; s < 6; ++s)
        strum[size_t(s)].push_back({ 0.05 + 0.02 * s, kOpen[s], 3.0, 0.0, 0.25 });
    const Lanes lanes = Synthesised(strum, 3.2);
    FakeModuleAPI api;
    auto module = MakeHex(api);
    const size_t first = size_t(0.3 * kRate) / kFrame * kFrame, last = lanes[0].size() - kFrame;
    size_t at = first;
    SignalBuffer buffer(kFrame);
    MeasureRealTimeShare(state, double(kFrame) / kRate, [&] {
        Feed(*module, buffer, lanes, at);
        at = at + kFrame > last ? first : at + kFrame;
    });
    buffer.Clear();
}
BENCHMARK(BM_HexTrackerBlock);

// Argument: 0 synthesised lines, 1 synthesised strums, 2 fluidsynth's lines.
void BM_HexTrackerAccuracy(benchmark::State& state)
{
    const int material = int(state.range(0));
    double end = 0.0;
    const LanePlucks plucks = material == 1 ? Strums(end) : Lines(end);
    const Lanes lanes = material == 2 ? Fluid(plucks, end) : Synthesised(plucks, end);
    if (lanes[0].empty())
    {
        state.SkipWithError("fluidsynth or its soundfont is missing");
        return;
    }
    for (auto _ : state)
    {
        const std::vector<TrackedFrame> frames = RunHex(lanes);
        Onsets all;
        for (int s = 0; s < 6; ++s)
        {
            Onsets one;
            Score(plucks[size_t(s)], StartsOf(frames, s), one);
            state.counters["f1_string" + std::to_string(s)] = F1(one);
            state.counters["delay_ms_string" + std::to_string(s)] = MedianDelay(one);
            all.octaveErrors += one.octaveErrors;
        }
        state.counters["octave_errors"] = all.octaveErrors;

        std::vector<Pluck> every;
        for (const auto& p : plucks)
            every.insert(every.end(), p.begin(), p.end());
        Onsets mono;
        Score(every, RunMonoSum(lanes), mono);
        state.counters["mono_sum_f1"] = F1(mono);
        state.counters["mono_sum_delay_ms"] = MedianDelay(mono);
        state.counters["mono_sum_octave_errors"] = mono.octaveErrors;
    }
}
BENCHMARK(BM_HexTrackerAccuracy)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HexTrackerQuiet(benchmark::State& state)
{
    for (auto _ : state)
    {
        const LanePlucks none;
        state.counters["notes_per_min_silence"] = NotesPerMinute(RunHex(Synthesised(none, 20.0, -1000.0)));
        state.counters["notes_per_min_noise_60dB"] = NotesPerMinute(RunHex(Synthesised(none, 20.0, -60.0)));
        // String 2 plays its line; strings 1 and 3 carry it 30 dB down.
        double end = 0.0;
        LanePlucks line;
        line[2] = Lines(end)[2];
        Lanes lanes = Synthesised(line, end);
        for (int s : { 1, 3 })
            for (size_t i = 0; i < lanes[2].size(); ++i)
                lanes[size_t(s)][i] += 0.031622776f * lanes[2][i];
        const std::vector<TrackedFrame> frames = RunHex(lanes);
        state.counters["notes_per_min_crosstalk_30dB"] = NotesPerMinute(frames, 1) + NotesPerMinute(frames, 3);
    }
}
BENCHMARK(BM_HexTrackerQuiet)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
