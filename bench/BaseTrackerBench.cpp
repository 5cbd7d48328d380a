// The bass and violin trackers in 128-sample frames at 44.1 kHz: their share of one core, onset
// F1, median delay from the true onset to the voice's start (the frame in which the MIDI output
// sends its note-on) and octave errors per string of the bass, cello and violin on synthesised
// and fluidsynth lines; notes per minute on silence and -60 dBFS noise; and the recall of both
// notes of dyads. Targets (not gates): share below 3 %, median delay at most 50 ms on the bass E
// string and 20 ms on every other string, F1 at least 0.9 on single lines, no octave errors, no
// notes on silence and at most one a minute on noise.
#include "bench/OnsetScoring.h"
#include "bench/RealTimeFraction.h"
#include "engine/SignalBuffer.h"
#include "modules/framework/FakeModuleAPI.h"
#include "modules/framework/NoteConversions.h"
#include "support/BowedStrings.h"
#include "tracker/modules/BaseTrackerModule.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace onset_scoring;

namespace
{
constexpr int kRate = 44100;
constexpr int kFrame = 128;

struct Instrument
{
    const char* name;
    bool bass;
    int strings[4];
    int program; // of the soundfont
};
const Instrument kInstruments[] = {
    { "bass", true, { 28, 33, 38, 43 }, 33 },
    { "cello", false, { 36, 43, 50, 57 }, 42 },
    { "violin", false, { 55, 62, 69, 76 }, 40 },
};

std::unique_ptr<BaseTrackerModule> MakeTracker(FakeModuleAPI& api, const Instrument& instrument)
{
    std::unique_ptr<BaseTrackerModule> m;
    if (instrument.bass)
        m = std::make_unique<Grumbel2Module>(api);
    else
        m = std::make_unique<Fiorel1Module>(api);
    m->SetSampleRate(false, kRate, kFrame);
    return m;
}

// Every 128-sample frame's voices after the block.
std::vector<TrackedFrame> Run(BaseTrackerModule& m, const std::vector<float>& audio)
{
    std::vector<TrackedFrame> frames;
    frames.reserve(audio.size() / kFrame + 1);
    SignalBuffer buffer(kFrame);
    for (size_t start = 0; start + kFrame <= audio.size(); start += kFrame)
    {
        MonoBlock* mono = buffer.AsMono();
        buffer.count = kFrame;
        mono->count = kFrame;
        std::copy_n(audio.data() + start, kFrame, mono->samples);
        const VoderirFrame* f = m.ProcessAudio(buffer, nullptr);
        TrackedFrame t;
        t.seconds = double(start + kFrame) / kRate;
        for (int v = 0; f != nullptr && v < f->voices.LiveCount(); ++v)
        {
            const auto& voice = f->voices.voices[v];
            t.voices.push_back({ voice.id, voice.note, 0, voice.age, voice.Pitch(), voice.Level() });
        }
        frames.push_back(std::move(t));
    }
    buffer.Clear();
    return frames;
}

// The open string and the next four semitones, 0.5 s each, 0.7 s apart.
std::vector<Pluck> StringLine(int open, double& end)
{
    std::vector<Pluck> notes;
    end = 0.2;
    for (int step = 0; step <= 4; ++step)
    {
        notes.push_back({ end, open + step, 0.5 });
        end += 0.7;
    }
    return notes;
}

// Synthesised: plucked for the bass, bowed with +-20 cent vibrato for the others; or the
// soundfont's instrument (empty when fluidsynth is missing).
std::vector<float> Render(const Instrument& instrument, const std::vector<Pluck>& notes, double seconds, bool fluid)
{
    if (fluid)
    {
        if (!FluidsynthAvailable())
            return {};
        std::vector<MidiNote> midi;
        for (const Pluck& p : notes)
            midi.push_back({ p.onset, p.duration, p.note });
        std::vector<float> audio = RenderWithFluidsynth(midi, instrument.program, kRate);
        if (!audio.empty())
            audio.resize(size_t(seconds * kRate), 0.0f);
        return audio;
    }
    if (instrument.bass)
    {
        std::vector<Pluck> plucks = notes;
        for (Pluck& p : plucks)
            p.amplitude = 0.3;
        return RenderPlucks(plucks, kRate, seconds);
    }
    std::vector<BowedNote> bowed;
    for (const Pluck& p : notes)
        bowed.push_back({ p.onset, p.note, p.duration });
    return RenderBowedNotes(bowed, kRate, seconds, 0.2);
}

// Argument: the instrument.
void BM_BaseTrackerBlock(benchmark::State& state)
{
    const Instrument& instrument = kInstruments[state.range(0)];
    double end = 0.0;
    const std::vector<Pluck> notes = StringLine(instrument.strings[1], end);
    const std::vector<float> audio = Render(instrument, notes, end, false);
    FakeModuleAPI api;
    auto m = MakeTracker(api, instrument);
    SignalBuffer buffer(kFrame);
    size_t at = 0;
    MeasureRealTimeShare(state, double(kFrame) / kRate, [&] {
        MonoBlock* mono = buffer.AsMono();
        buffer.count = kFrame;
        mono->count = kFrame;
        std::copy_n(audio.data() + at, kFrame, mono->samples);
        benchmark::DoNotOptimize(m->ProcessAudio(buffer, nullptr));
        at = at + 2 * kFrame > audio.size() ? 0 : at + kFrame;
    });
    buffer.Clear();
    state.SetLabel(instrument.name);
}
BENCHMARK(BM_BaseTrackerBlock)->DenseRange(0, 2);

// Arguments: the instrument, then 0 synthesised or 1 fluidsynth.
void BM_BaseTrackerAccuracy(benchmark::State& state)
{
    const Instrument& instrument = kInstruments[state.range(0)];
    const bool fluid = state.range(1) == 1;
    for (auto _ : state)
    {
        Onsets all;
        for (int s = 0; s < 4; ++s)
        {
            double end = 0.0;
            const std::vector<Pluck> notes = StringLine(instrument.strings[s], end);
            const std::vector<float> audio = Render(instrument, notes, end, fluid);
            if (audio.empty())
            {
                state.SkipWithError("fluidsynth or its soundfont is missing");
                return;
            }
            FakeModuleAPI api;
            auto m = MakeTracker(api, instrument);
            Onsets one;
            Score(notes, Run(*m, audio), one);
            std::string string = PitchName(instrument.strings[s], true);
            string.erase(std::remove(string.begin(), string.end(), ' '), string.end());
            state.counters["f1_" + string] = F1(one);
            state.counters["delay_ms_" + string] = MedianDelay(one);
            all.truePositives += one.truePositives;
            all.falsePositives += one.falsePositives;
            all.misses += one.misses;
            all.octaveErrors += one.octaveErrors;
        }
        state.counters["f1"] = F1(all);
        state.counters["octave_errors"] = all.octaveErrors;
    }
    state.SetLabel(std::string(instrument.name) + (fluid ? " fluidsynth" : " synthesised"));
}
BENCHMARK(BM_BaseTrackerAccuracy)
    ->ArgsProduct({ { 0, 1, 2 }, { 0, 1 } })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Argument: the instrument. Notes per minute on silence and on -60 dBFS noise.
void BM_BaseTrackerQuiet(benchmark::State& state)
{
    const Instrument& instrument = kInstruments[state.range(0)];
    for (auto _ : state)
    {
        for (const double floorDbfs : { -1000.0, -60.0 })
        {
            FakeModuleAPI api;
            auto m = MakeTracker(api, instrument);
            const std::vector<float> audio = RenderPlucks({}, kRate, 30.0, floorDbfs, 7);
            state.counters[floorDbfs < -200.0 ? "notes_per_min_silence" : "notes_per_min_noise_60dB"] =
                NotesPerMinute(Run(*m, audio));
        }
    }
    state.SetLabel(instrument.name);
}
BENCHMARK(BM_BaseTrackerQuiet)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

// Arguments: the instrument, then 0 synthesised or 1 fluidsynth. The share of mid-note frames
// that hold both notes of a third, a fifth and an octave on the instrument's second string.
void BM_BaseTrackerDyads(benchmark::State& state)
{
    const Instrument& instrument = kInstruments[state.range(0)];
    const bool fluid = state.range(1) == 1;
    for (auto _ : state)
        for (const auto& [name, interval] : { std::pair { "third", 4 }, std::pair { "fifth", 7 }, std::pair { "octave", 12 } })
        {
            const int low = instrument.strings[1];
            const std::vector<Pluck> notes { { 0.2, low, 1.0 }, { 0.2, low + interval, 1.0 } };
            const std::vector<float> audio = Render(instrument, notes, 1.4, fluid);
            if (audio.empty())
            {
                state.SkipWithError("fluidsynth or its soundfont is missing");
                return;
            }
            FakeModuleAPI api;
            auto m = MakeTracker(api, instrument);
            int judged = 0, both = 0;
            for (const TrackedFrame& f : Run(*m, audio))
            {
                if (f.seconds < 0.4 || f.seconds > 1.1)
                    continue;
                ++judged;
                bool lowHeard = false, highHeard = false;
                for (const TrackedVoice& v : f.voices)
                {
                    lowHeard = lowHeard || std::lround(v.pitch) == low;
                    highHeard = highHeard || std::lround(v.pitch) == low + interval;
                }
                both += lowHeard && highHeard;
            }
            state.counters[std::string("both_notes_") + name] = judged > 0 ? double(both) / judged : 0.0;
        }
    state.SetLabel(std::string(instrument.name) + (fluid ? " fluidsynth" : " synthesised"));
}
BENCHMARK(BM_BaseTrackerDyads)
    ->ArgsProduct({ { 0, 1, 2 }, { 0, 1 } })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
} // namespace
