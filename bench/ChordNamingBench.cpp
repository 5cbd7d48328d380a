// Naming what is played, per call: a six-note chord through the note-set namer and through the
// recogniser of a track event (nanoseconds), and the other places and the nearest fingering of a
// six-string voicing (microseconds).
#include "modules/looper/chords/ChordNameOfNoteSet.h"
#include "modules/looper/chords/ChordVoicing.h"
#include "modules/looper/track/ChordRecognition.h"
#include "modules/looper/track/TrackEvent.h"

#include <benchmark/benchmark.h>

namespace chord_naming_bench
{
constexpr int kOpenE[6] = { 0, 2, 2, 1, 0, 0 };

void BM_ChordNameOfNoteSet(benchmark::State& state)
{
    NoteSet set = 0;
    for (int s = 0; s < 6; ++s)
        set |= NoteSet(1) << (GuitarTuning::StandardNoteAt(s, kOpenE[s]) - GuitarTuning::kFirstSetNote);
    uint8_t root = 0, quality = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ChordNameOfNoteSet(set, true, root, quality));
}

void BM_RecognizeChord(benchmark::State& state)
{
    TrackEvent event;
    for (int s = 0; s < 6; ++s)
        event.AddNote(TrackNote(uint8_t(s), uint8_t(kOpenE[s])));
    for (auto _ : state)
        benchmark::DoNotOptimize(RecognizeChord(event, true));
}

void BM_AlternativeVoicings(benchmark::State& state)
{
    const ChordVoicing e("E", 0, 2, 2, 1, 0, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(e.AlternativeVoicings());
}

void BM_NearestFingering(benchmark::State& state)
{
    const ChordVoicing e("E", 0, 2, 2, 1, 0, 0), reference("A", 5, 7, 7, 6, 5, 5);
    for (auto _ : state)
        benchmark::DoNotOptimize(e.NearestFingering(reference));
}
} // namespace chord_naming_bench

BENCHMARK(chord_naming_bench::BM_ChordNameOfNoteSet)->Unit(benchmark::kNanosecond);
BENCHMARK(chord_naming_bench::BM_RecognizeChord)->Unit(benchmark::kNanosecond);
BENCHMARK(chord_naming_bench::BM_AlternativeVoicings)->Unit(benchmark::kMicrosecond);
BENCHMARK(chord_naming_bench::BM_NearestFingering)->Unit(benchmark::kMicrosecond);
