// The whole guitar tracker module (front end, recognizers, frame copies) per mode, fed 256-sample
// blocks single-threaded, at 44.1 kHz on synthesised plucked strings.
//
// Cost: `rt_percent` of one core on a sustained six-note chord (the aim is below 3 %).
// Accuracy (one pass each, as counters) on a plucked scale, plucked scale and chords, and the same
// played by fluidsynth's guitar: note-onset F1, the median delay from the true onset to the first
// frame holding the voice for E2-E4 and above E4, octave errors, and voices started on silence or
// -60 dBFS noise. The aim: 20 ms for E2-E4, 10 ms above, no octave errors, no voices on silence
// or noise. Pitch error: cents between the voice and a whole-tone bend or a vibrato it follows.
#include "bench/OnsetScoring.h"
#include "bench/RealTimeFraction.h"
#include "engine/SignalBuffer.h"
#include "modules/framework/FakeModuleAPI.h"
#include "support/PitchFollowing.h"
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

// Argument 1: 0 the plucked scale, 1 plucked scale and chords, 2 fluidsynth's scale and chords.
void BM_GuitarTrackerAccuracy(benchmark::State& state)
{
    const float polyphony = float(state.range(0)) * 0.5f;
    const int material = int(state.range(1));
    double t = 0.0;
    const std::vector<Pluck> plucks = material == 0 ? SingleNoteScale(t) : ScaleAndChords(t);
    const std::vector<float> audio = material == 2 ? FluidsynthGuitar(plucks, kRate, t + 0.2)
                                                   : RenderPlucks(plucks, kRate, t + 0.2);
    if (audio.empty())
    {
        state.SkipWithError("fluidsynth or its soundfont is missing");
        return;
    }
    for (auto _ : state)
    {
        Onsets onsets;
        FakeModuleAPI api;
        auto module = MakeTracker(api, polyphony);
        Score(plucks, Run(*module, audio), onsets);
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
BENCHMARK(BM_GuitarTrackerAccuracy)->ArgsProduct({ { 0, 1, 2 }, { 0, 1, 2 } })->Iterations(1)->Unit(benchmark::kMillisecond);

// The single voice's pitch against the played curve while the note sounds, at the best lag, and
// the share of those frames that held exactly one voice.
PitchFollowing FollowPluck(float polyphony, const Pluck& p, double& share)
{
    FakeModuleAPI api;
    auto module = MakeTracker(api, polyphony);
    std::vector<PitchSample> tracked;
    int frames = 0;
    for (const TrackedFrame& f : Run(*module, RenderPlucks({ p }, kRate, p.onset + p.duration + 0.3)))
        if (f.seconds > p.onset + 0.1 && f.seconds < p.onset + p.duration)
        {
            ++frames;
            if (f.voices.size() == 1)
                tracked.push_back({ f.seconds, f.voices[0].pitch });
        }
    share = frames > 0 ? double(tracked.size()) / frames : 0.0;
    return FollowingError(tracked, [&](double s) { return p.note + p.Offset(s - p.onset); });
}

void BM_GuitarTrackerPitchError(benchmark::State& state)
{
    const float polyphony = float(state.range(0)) * 0.5f;
    const Pluck bend { 0.2, 52, 1.0, 2.0, 0.3, 0.3, 0.2 };                // E3, a whole tone in 200 ms
    const Pluck vibrato { 0.2, 57, 1.2, 0.0, 0.3, 0.0, 0.0, 0.3, 5.5 };  // A3, 0.3 semitone at 5.5 Hz
    for (auto _ : state)
    {
        double bendShare = 0.0, vibratoShare = 0.0;
        const PitchFollowing b = FollowPluck(polyphony, bend, bendShare);
        const PitchFollowing v = FollowPluck(polyphony, vibrato, vibratoShare);
        state.counters["bend_frames_followed"] = bendShare;
        state.counters["vibrato_frames_followed"] = vibratoShare;
        state.counters["bend_cents_mean"] = 100.0 * b.mean;
        state.counters["bend_cents_worst"] = 100.0 * b.worst;
        state.counters["vibrato_cents_mean"] = 100.0 * v.mean;
        state.counters["vibrato_cents_worst"] = 100.0 * v.worst;
    }
}
BENCHMARK(BM_GuitarTrackerPitchError)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
