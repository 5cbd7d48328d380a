// One annotation pass of the live track over a take of 1,000 notes: strummed chords of three to
// six notes with a melody between them, as a player's take holds (target under 100 ms, so that a
// display keeps up with every change); and the same count struck a millisecond apart, the
// densest take the recorder can make.
#include "modules/looper/livetrack/LiveTrack.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
void FillTake(LiveTrack& track, bool dense)
{
    track.SetTempo(100);
    std::mt19937 random(1000);
    const int shapes[][Grip::kStrings] = { { -1, 3, 2, 0, 1, 0 }, { -1, 0, 2, 2, 1, 0 }, { 1, 3, 3, 2, 1, 1 }, { 3, 2, 0, 0, 0, 3 } };
    const juce::ScopedLock sl(track.GetLock());
    int32_t at = 0;
    for (int made = 0; made < 1000;)
    {
        LiveTrackNote n;
        n.level = 40 + int(random() % 40);
        n.length = 10 + int(random() % 60);
        if (dense)
        {
            n.onset = n.gridTime = at++;
            n.note = 40 + int(random() % 40);
            track.InsertNote(n);
            ++made;
            continue;
        }
        const auto& shape = shapes[random() % 4];
        if (random() % 2 == 0)
            for (int s = 0; s < Grip::kStrings && made < 1000; ++s)
            {
                if (shape[s] < 0)
                    continue;
                n.onset = n.gridTime = at + 8 * s;
                n.note = GuitarTuning::StandardNoteAt(s, shape[s]);
                track.InsertNote(n);
                ++made;
            }
        else
        {
            n.onset = n.gridTime = at;
            n.note = 55 + int(random() % 17);
            track.InsertNote(n);
            ++made;
        }
        at += 150 + 150 * int(random() % 3);
    }
}

void Pass(benchmark::State& state, bool dense)
{
    LiveTrack track;
    FillTake(track, dense);
    for (auto _ : state)
        benchmark::DoNotOptimize(track.RunAnnotationPass(false));
}
} // namespace

static void LiveTrackAnnotationPassThousandNotes(benchmark::State& state) { Pass(state, false); }
BENCHMARK(LiveTrackAnnotationPassThousandNotes)->Unit(benchmark::kMillisecond);

static void LiveTrackAnnotationPassThousandNotesAMillisecondApart(benchmark::State& state) { Pass(state, true); }
BENCHMARK(LiveTrackAnnotationPassThousandNotesAMillisecondApart)->Unit(benchmark::kMillisecond);
