// The track model at an editor's pace: annotating a three-minute track (about 1,500 events:
// 300 beats at 100 bpm with four strums each of C, Am, F and G in turn), quantising it, and
// fitting a six-note chord onto the strings, in milliseconds. The annotation should stay under
// 100 ms so that an editor can annotate again after every edit.
#include "modules/looper/track/Track.h"
#include "modules/looper/track/TrackAnnotators.h"

#include <benchmark/benchmark.h>

#include <initializer_list>

namespace track_model_bench
{
constexpr int kBeats = 300;
constexpr int kBeatMs = 600;

Track::Ptr ThreeMinuteTrack()
{
    const std::initializer_list<int> shapes[] = { { -1, 3, 2, 0, 1, 0 }, { -1, 0, 2, 2, 1, 0 }, { 1, 3, 3, 2, 1, 1 },
                                                  { 3, 2, 0, 0, 0, 3 } };
    Track::Ptr track(new Track(100));
    for (int beat = 0; beat < kBeats; ++beat)
    {
        TrackEvent b;
        b.kind = TrackEvent::kBeat;
        b.time = beat * kBeatMs;
        b.root = int16_t(beat);
        b.quality = 1;
        track->AddEvent(b);
        for (int strum = 0; strum < 4; ++strum)
        {
            TrackEvent chord;
            chord.time = beat * kBeatMs + strum * kBeatMs / 4 + 7;
            int s = 0;
            for (int f : shapes[(beat / 4) % 4])
            {
                if (f >= 0)
                {
                    TrackNote n { uint8_t(s), uint8_t(f) };
                    n.velocity = 100;
                    chord.AddNote(std::move(n));
                }
                ++s;
            }
            track->AddEvent(chord);
        }
    }
    return track;
}

void BM_AnnotateTrack(benchmark::State& state)
{
    const Track::Ptr original = ThreeMinuteTrack();
    for (auto _ : state)
    {
        state.PauseTiming();
        Track::Ptr track(new Track(100));
        track->events = original->events;
        state.ResumeTiming();
        benchmark::DoNotOptimize(AnnotateTrack(*track, false, false, false));
    }
    state.counters["events"] = double(original->events.size());
}

void BM_QuantizeTrack(benchmark::State& state)
{
    const Track::Ptr original = ThreeMinuteTrack();
    for (auto _ : state)
        benchmark::DoNotOptimize(original->Quantized());
}

void BM_FitSixNotes(benchmark::State& state)
{
    const int notes[] = { 41, 48, 53, 57, 60, 65 }, velocities[] = { 100, 100, 100, 100, 100, 100 };
    for (auto _ : state)
    {
        TrackEvent event;
        benchmark::DoNotOptimize(FitNotes(event, notes, velocities, 6));
    }
}
} // namespace track_model_bench

BENCHMARK(track_model_bench::BM_AnnotateTrack)->Unit(benchmark::kMillisecond);
BENCHMARK(track_model_bench::BM_QuantizeTrack)->Unit(benchmark::kMillisecond);
BENCHMARK(track_model_bench::BM_FitSixNotes)->Unit(benchmark::kMillisecond);
