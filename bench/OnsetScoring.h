#pragma once
// Note-onset scoring of note starts (tracked voices of age 1, or MIDI note-ons) against the notes
// that made the audio: onset F1 (a start of the note within 50 ms, its first pitch within 50
// cents), median delays per register (E2-E4 and above E4) and octave errors (unmatched starts an
// octave or two from a sounding note), reported as benchmark counters. Starts can be scored per
// group (a string of a hexaphonic input), and counted per minute on material without notes.
#include "support/FluidsynthRender.h"
#include "support/GuitarTrackerHarness.h"
#include "support/PluckedStrings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace onset_scoring
{
// Every second note from E2 to E6, 0.45 s each, 0.6 s apart; end is the last onset plus 0.6 s.
inline std::vector<Pluck> SingleNoteScale(double& end)
{
    std::vector<Pluck> plucks;
    end = 0.1;
    for (int note = 40; note <= 88; note += 2)
    {
        plucks.push_back({ end, note, 0.45 });
        end += 0.6;
    }
    return plucks;
}

// The scale, then an open E and an open A chord strummed at 12 ms a string, 1 s each.
inline std::vector<Pluck> ScaleAndChords(double& end)
{
    std::vector<Pluck> plucks = SingleNoteScale(end);
    for (const auto& chord : { std::vector<int> { 40, 47, 52, 56, 59, 64 }, std::vector<int> { 45, 52, 57, 61, 64 } })
    {
        for (size_t i = 0; i < chord.size(); ++i)
            plucks.push_back({ end + 0.012 * double(i), chord[i], 1.0 });
        end += 1.3;
    }
    return plucks;
}

// The same notes played by General MIDI program 25 (steel-string guitar); empty when fluidsynth
// is missing or failed.
inline std::vector<float> FluidsynthGuitar(const std::vector<Pluck>& plucks, int rate, double seconds)
{
    if (!FluidsynthAvailable())
        return {};
    std::vector<MidiNote> notes;
    for (const Pluck& p : plucks)
        notes.push_back({ p.onset, p.duration, p.note });
    std::vector<float> audio = RenderWithFluidsynth(notes, 25, rate);
    if (!audio.empty())
        audio.resize(size_t(seconds * rate), 0.0f);
    return audio;
}

struct NoteStart
{
    double seconds;
    int note;
    float pitch;
    bool matched = false;
};

// A group of -1 takes every voice; otherwise only the voices of that group (their string field).
// A voice starts once, as the MIDI translation sends it: a tracker whose hop spans two blocks
// hands the same hop's frame (the voice still at age 1) to both, and that is one start.
inline std::vector<NoteStart> StartsOf(const std::vector<TrackedFrame>& frames, int group = -1)
{
    std::vector<NoteStart> starts;
    const std::vector<TrackedVoice>* previous = nullptr;
    for (const TrackedFrame& f : frames)
    {
        for (const TrackedVoice& v : f.voices)
        {
            if (v.age != 1 || (group >= 0 && v.string != group))
                continue;
            const bool startedBefore = previous != nullptr
                && std::any_of(previous->begin(), previous->end(),
                               [&](const TrackedVoice& p) { return p.id == v.id && p.age == 1; });
            if (!startedBefore)
                starts.push_back({ f.seconds, v.note, v.pitch });
        }
        previous = &f.voices;
    }
    return starts;
}

// Voices started per minute of the frames (in a group, as StartsOf).
inline double NotesPerMinute(const std::vector<TrackedFrame>& frames, int group = -1)
{
    if (frames.empty())
        return 0.0;
    const double minutes = frames.back().seconds / 60.0;
    return minutes > 0.0 ? double(StartsOf(frames, group).size()) / minutes : 0.0;
}

struct Onsets
{
    int truePositives = 0, falsePositives = 0, misses = 0, octaveErrors = 0;
    std::vector<double> delaysLow, delaysHigh;
};

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline void Score(const std::vector<Pluck>& plucks, std::vector<NoteStart> starts, Onsets& out)
{
    for (const Pluck& p : plucks)
    {
        NoteStart* hit = nullptr;
        for (NoteStart& s : starts)
            if (!s.matched && s.note == p.note && std::fabs(s.pitch - float(p.note)) <= 0.5f
                && s.seconds >= p.onset - 0.05 && s.seconds <= p.onset + 0.05)
            {
                hit = &s;
                break;
            }
        if (hit == nullptr)
        {
            ++out.misses;
            continue;
        }
        hit->matched = true;
        ++out.truePositives;
        (p.note <= 64 ? out.delaysLow : out.delaysHigh).push_back(1000.0 * (hit->seconds - p.onset));
    }
    for (const NoteStart& s : starts)
    {
        if (s.matched)
            continue;
        ++out.falsePositives;
        for (const Pluck& p : plucks)
            if (s.seconds >= p.onset && s.seconds <= p.onset + p.duration
                && (std::abs(s.note - p.note) == 12 || std::abs(s.note - p.note) == 24))
            {
                ++out.octaveErrors;
                break;
            }
    }
}

inline void Score(const std::vector<Pluck>& plucks, const std::vector<TrackedFrame>& frames, Onsets& out)
{
    Score(plucks, StartsOf(frames), out);
}

inline double F1(const Onsets& o)
{
    const double precision = o.truePositives / std::max(1.0, double(o.truePositives + o.falsePositives));
    const double recall = o.truePositives / std::max(1.0, double(o.truePositives + o.misses));
    return precision + recall > 0 ? 2 * precision * recall / (precision + recall) : 0.0;
}

// Every delay of the onsets, whatever the register.
inline double MedianDelay(const Onsets& o)
{
    std::vector<double> all = o.delaysLow;
    all.insert(all.end(), o.delaysHigh.begin(), o.delaysHigh.end());
    return Median(all);
}

inline void Report(benchmark::State& state, const Onsets& o, int voicesOnNoise)
{
    state.counters["onset_f1"] = F1(o);
    state.counters["delay_ms_E2_E4"] = Median(o.delaysLow);
    state.counters["delay_ms_above_E4"] = Median(o.delaysHigh);
    state.counters["octave_errors"] = o.octaveErrors;
    state.counters["voices_on_silence_or_noise"] = voicesOnNoise;
}

}
