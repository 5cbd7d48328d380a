// The duophonic stage's measuring steps (spectra to the strongest notes and their rivals) on its
// own front end, at 44.1 kHz with one hop per 256 samples.
//
// Cost: `rt_percent` of one core for the stage's hop (front end excluded) on the spectra of a
// bowed dyad, for the ranges 28..76 and 36..100 (the whole tracker aims below 3 %).
// Accuracy per instrument (bass 28..76, cello 36..84, violin 55..100), on synthesised lines
// (plucked bass, bowed cello and violin with vibrato) and on fluidsynth's fingered bass (33),
// cello (42) and violin (40): the share of hops inside a note whose best1 is the played note and
// the share that name an octave of it; the median delay from the onset to the first hop whose
// best1 is the note (the floor under the note-on targets: bass E1 at most 50 ms, every other
// string 20 ms). Quiet material: hops per minute with a best1 on silence and on -60 dBFS noise.
// Dyads: how often the note that is not best1 is best2 or one of best1's rivals.
#include "bench/RealTimeFraction.h"
#include "engine/SignalBuffer.h"
#include "modules/framework/FakeModuleAPI.h"
#include "modules/framework/NoteConversions.h"
#include "support/BowedStrings.h"
#include "support/FluidsynthRender.h"
#include "tracker/frontend/DFTModule.h"
#include "tracker/modules/FinalTracker3Module.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr int kRate = 44100;
constexpr int kHop = 256;
constexpr double kHopSeconds = double(kHop) / kRate;

struct Instrument
{
    const char* name;
    int low, high, program;
    bool plucked;
    std::vector<int> line;
};

const Instrument kInstruments[] = {
    { "bass", 28, 76, 33, true, { 28, 33, 38, 43, 40, 45, 50, 55, 52, 47 } },
    { "cello", 36, 84, 42, false, { 36, 43, 48, 55, 60, 57, 52, 64, 67, 62 } },
    { "violin", 55, 100, 40, false, { 55, 62, 67, 72, 76, 79, 74, 81, 84, 88 } },
};

constexpr double kNoteSeconds = 0.6, kGapSeconds = 0.15;

int NoteOf(float hz) { return hz > 0.0f ? int(std::floor(HzToPitch(hz) + 0.5f)) : -1; }

struct DuoRun
{
    DuoRun(int low, int high) : lowest(low), highest(high)
    {
        dft.SetSampleRate(kRate);
        stage.SetSampleRate(false, kRate, kHop);
    }
    std::vector<StrongestNotes> Feed(const std::vector<float>& audio)
    {
        std::vector<StrongestNotes> hops;
        SignalBuffer none;
        for (size_t start = 0; start + kHop <= audio.size(); start += kHop)
        {
            dft.ProcessAudio(audio.data() + start, kHop);
            stage.ProcessAudio(none, nullptr);
            hops.push_back(stage.State().strongest);
        }
        return hops;
    }
    FakeModuleAPI api;
    DFTModule dft { api, VoderirModule::PanelTexturesOnly {} };
    int lowest, highest;
    FinalTracker3Module stage { api, &dft, &lowest, &highest };
};

std::vector<float> LineAudio(const Instrument& in, bool fluid, double& seconds)
{
    seconds = double(in.line.size()) * (kNoteSeconds + kGapSeconds) + 0.3;
    std::vector<Pluck> plucks;
    std::vector<BowedNote> bowed;
    std::vector<MidiNote> midi;
    for (size_t i = 0; i < in.line.size(); ++i)
    {
        const double onset = 0.1 + double(i) * (kNoteSeconds + kGapSeconds);
        plucks.push_back(Pluck { onset, in.line[i], kNoteSeconds, 0.0, 0.4 });
        bowed.push_back(BowedNote { onset, in.line[i], kNoteSeconds });
        midi.push_back(MidiNote { onset, kNoteSeconds, in.line[i] });
    }
    if (fluid)
    {
        std::vector<float> audio = RenderWithFluidsynth(midi, in.program, kRate);
        audio.resize(size_t(seconds * kRate), 0.0f);
        return audio;
    }
    return in.plucked ? RenderPlucks(plucks, kRate, seconds) : RenderBowedNotes(bowed, kRate, seconds, 0.2);
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return -1.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The three spectra of a bowed dyad half a second in.
struct SpectraCopy
{
    SpectraCopy()
    {
        DuoRun run(36, 100);
        const std::vector<float> audio = RenderBowed({ 48, 55 }, kRate, 0.5, 0.2);
        run.Feed(audio);
        const DFTSpectra& s = run.dft.Spectra();
        s0.assign(s.longSpectrum, s.longSpectrum + 4096);
        s1.assign(s.mediumSpectrum, s.mediumSpectrum + 4096);
        s2.assign(s.shortSpectrum, s.shortSpectrum + 4096);
    }
    std::vector<float> s0, s1, s2;
};
}

static void BM_DuoStageHop(benchmark::State& state)
{
    static const SpectraCopy copy;
    DuoRun run(int(state.range(0)), int(state.range(1)));
    const DFTSpectra spectra { copy.s0.data(), copy.s1.data(), copy.s2.data() };
    MeasureRealTimeShare(state, kHopSeconds, [&] {
        benchmark::DoNotOptimize(run.stage.TrackHop(spectra, run.stage.State(), run.stage.Working()));
    });
}
BENCHMARK(BM_DuoStageHop)->Args({ 28, 76 })->Args({ 36, 100 });

// range(0): instrument; range(1): 0 synthesised, 1 fluidsynth.
static void BM_DuoStageAccuracy(benchmark::State& state)
{
    const Instrument& in = kInstruments[state.range(0)];
    const bool fluid = state.range(1) == 1;
    state.SetLabel(std::string(in.name) + (fluid ? " fluidsynth" : " synthesised"));
    if (fluid && !FluidsynthAvailable())
    {
        state.SkipWithError("fluidsynth or its soundfont is missing");
        return;
    }
    for (auto _ : state)
    {
        double seconds = 0.0;
        DuoRun run(in.low, in.high);
        const std::vector<StrongestNotes> hops = run.Feed(LineAudio(in, fluid, seconds));
        int inside = 0, played = 0, octave = 0;
        std::vector<double> delays, lowestDelays;
        for (size_t i = 0; i < in.line.size(); ++i)
        {
            const double onset = 0.1 + double(i) * (kNoteSeconds + kGapSeconds);
            const int note = in.line[i];
            bool found = false;
            for (size_t h = size_t(onset / kHopSeconds); h < hops.size(); ++h)
            {
                const double end = double(h + 1) * kHopSeconds;
                if (end > onset + kNoteSeconds)
                    break;
                const int best = NoteOf(hops[h].best1.fundamentalHz);
                if (!found && best == note)
                {
                    found = true;
                    (note == in.line.front() && in.plucked ? lowestDelays : delays).push_back(1000.0 * (end - onset));
                }
                if (end < onset + 0.05)
                    continue;
                ++inside;
                played += best == note;
                octave += best > 0 && best != note && std::abs(best - note) % 12 == 0;
            }
        }
        state.counters["best1_played"] = inside > 0 ? double(played) / inside : 0.0;
        state.counters["best1_octave"] = inside > 0 ? double(octave) / inside : 0.0;
        state.counters["median_delay_ms"] = Median(delays);
        if (in.plucked)
            state.counters["lowest_note_delay_ms"] = Median(lowestDelays);
    }
}
BENCHMARK(BM_DuoStageAccuracy)
    ->ArgsProduct({ { 0, 1, 2 }, { 0, 1 } })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

static void BM_DuoStageQuiet(benchmark::State& state)
{
    for (auto _ : state)
    {
        constexpr double seconds = 20.0;
        std::vector<float> silence(size_t(seconds * kRate), 0.0f), noise(silence.size());
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
        const float amplitude = float(std::pow(10.0, -60.0 / 20.0) * std::sqrt(3.0));
        for (float& s : noise)
            s = amplitude * uniform(rng);
        for (const auto& [name, audio] : { std::pair { "silence", &silence }, std::pair { "noise_60dB", &noise } })
        {
            DuoRun run(28, 100);
            int named = 0;
            for (const StrongestNotes& s : run.Feed(*audio))
                named += s.best1.strength > 0.0f;
            state.counters[std::string("best1_hops_per_min_") + name] = named / (seconds / 60.0);
        }
    }
}
BENCHMARK(BM_DuoStageQuiet)->Iterations(1)->Unit(benchmark::kMillisecond);

// range(0): the interval in semitones over the instrument's lower notes.
static void BM_DuoStageDyads(benchmark::State& state)
{
    const int interval = int(state.range(0));
    for (auto _ : state)
    {
        int hops = 0, other = 0;
        for (const Instrument& in : kInstruments)
            for (int low = in.low + 5; low + interval <= in.low + 24; low += 4)
            {
                DuoRun run(in.low, in.high);
                const std::vector<StrongestNotes> result = run.Feed(RenderBowed({ low, low + interval }, kRate, 0.6, 0.0));
                for (size_t h = size_t(0.15 / kHopSeconds); h < result.size(); ++h)
                {
                    const StrongestNotes& s = result[h];
                    const int best = NoteOf(s.best1.fundamentalHz);
                    if (best != low && best != low + interval)
                        continue;
                    const int wanted = best == low ? low + interval : low;
                    ++hops;
                    other += NoteOf(s.best2.fundamentalHz) == wanted || NoteOf(s.rivalsOfBest1[0].fundamentalHz) == wanted
                             || NoteOf(s.rivalsOfBest1[1].fundamentalHz) == wanted;
                }
            }
        state.counters["other_note_found"] = hops > 0 ? double(other) / hops : 0.0;
    }
}
BENCHMARK(BM_DuoStageDyads)->Arg(4)->Arg(7)->Arg(12)->Iterations(1)->Unit(benchmark::kMillisecond);
