#pragma once
// The material of the tracker accuracy benchmark, rendered at run time: the notes each kind of
// playing consists of (single-note lines, strummed chords, arpeggios, power chords, bass lines)
// and the clicks among the no-note signals (noise and hum come from support/NoNoteSignals.h).
#include "support/FluidsynthRender.h"
#include "support/NoNoteSignals.h"
#include "support/PluckedStrings.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace accuracy
{
using namespace no_note_signals;

struct Material
{
    std::string name;
    std::vector<MidiNote> notes; // empty for no-note material
    std::vector<float> audio;
};

// E2-E6: a scale in major thirds at 120 bpm legato, leaps between the registers, a staccato run
// at 140 bpm and a slow phrase at 80 bpm.
inline std::vector<MidiNote> SingleNoteLines()
{
    std::vector<MidiNote> notes;
    double t = 0.2;
    for (int n = 40; n <= 88; n += 4, t += 0.5)
        notes.push_back({ t, 0.5, n });
    t += 0.3;
    for (int n : { 40, 64, 45, 69, 50, 76, 55, 81, 59, 86 })
    {
        notes.push_back({ t, 0.4, n });
        t += 0.5;
    }
    t += 0.3;
    for (int n : { 52, 54, 55, 57, 59, 60, 62, 64, 65, 67, 69, 71 })
    {
        notes.push_back({ t, 0.1, n });
        t += 60.0 / 140.0 / 2.0;
    }
    t += 0.4;
    for (int n : { 47, 52, 57, 62, 67 })
    {
        notes.push_back({ t, 0.7, n });
        t += 0.75;
    }
    return notes;
}

// Open and barre chords strummed down and up with 10 to 30 ms between strings.
inline std::vector<MidiNote> StrummedChords()
{
    const std::vector<std::vector<int>> chords { { 40, 47, 52, 56, 59, 64 }, { 45, 52, 57, 61, 64 },
                                                 { 50, 57, 62, 66 },         { 43, 47, 50, 55, 59, 67 },
                                                 { 41, 48, 53, 57, 60, 65 }, { 47, 54, 59, 62, 66, 71 } };
    const double spreads[] = { 0.010, 0.015, 0.020, 0.025, 0.030, 0.012 };
    std::vector<MidiNote> notes;
    double t = 0.2;
    for (size_t c = 0; c < chords.size(); ++c)
    {
        const auto& chord = chords[c];
        for (size_t i = 0; i < chord.size(); ++i)
        {
            const size_t string = c % 2 == 0 ? i : chord.size() - 1 - i; // down, then up
            const double onset = t + spreads[c] * double(i);
            notes.push_back({ onset, t + 1.3 - onset, chord[string], 90 + int(i) * 3 });
        }
        t += 1.5;
    }
    return notes;
}

// Chords picked one string at a time, every string ringing until the chord changes.
inline std::vector<MidiNote> Arpeggios()
{
    const std::vector<std::vector<int>> chords { { 45, 52, 57, 60, 64 }, { 40, 47, 52, 55, 59, 64 },
                                                 { 41, 48, 53, 57, 60 } };
    std::vector<MidiNote> notes;
    double t = 0.2;
    for (const auto& chord : chords)
    {
        const double end = t + 0.22 * double(chord.size()) + 0.6;
        for (size_t i = 0; i < chord.size(); ++i)
            notes.push_back({ t + 0.22 * double(i), end - (t + 0.22 * double(i)), chord[i] });
        t = end + 0.1;
    }
    return notes;
}

// Root, fifth and octave, nearly together, each held 0.6 s.
inline std::vector<MidiNote> PowerChords()
{
    std::vector<MidiNote> notes;
    double t = 0.2;
    for (int root : { 40, 45, 43, 47, 40, 50 })
    {
        for (int i = 0; i < 3; ++i)
            notes.push_back({ t + 0.004 * i, 0.6, root + (i == 0 ? 0 : i == 1 ? 7 : 12) });
        t += 0.8;
    }
    return notes;
}

// E1 to G3 at 0.45 s a note.
inline std::vector<MidiNote> BassLine()
{
    std::vector<MidiNote> notes;
    double t = 0.2;
    for (int n : { 28, 31, 33, 35, 36, 38, 40, 43, 45, 47, 48, 50, 52, 55, 40, 28 })
    {
        notes.push_back({ t, 0.4, n });
        t += 0.45;
    }
    return notes;
}

inline double EndOf(const std::vector<MidiNote>& notes)
{
    double end = 0.0;
    for (const MidiNote& n : notes)
        end = std::max(end, n.onset + n.duration);
    return end + 1.0;
}

// The notes played by a General MIDI program (1-based, as the instrument lists number them).
inline std::vector<float> Fluidsynth(const std::vector<MidiNote>& notes, int program, int rate)
{
    std::vector<float> audio = RenderWithFluidsynth(notes, program - 1, rate);
    if (!audio.empty())
        audio.resize(size_t(EndOf(notes) * rate), 0.0f);
    return audio;
}

inline std::vector<float> SynthesisedPlucks(const std::vector<MidiNote>& notes, int rate)
{
    std::vector<Pluck> plucks;
    for (const MidiNote& n : notes)
        plucks.push_back({ n.onset, n.note, n.duration });
    return RenderPlucks(plucks, rate, EndOf(notes), -90.0, 3);
}

// Pick clicks (an impulse and 3 ms of decaying noise) and handling thumps (a damped 90 Hz
// swing of 25 ms), alternating every 0.4 s.
inline std::vector<float> Clicks(double seconds, int rate)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> out(size_t(seconds * rate), 0.0f);
    bool pick = true;
    for (size_t at = size_t(0.3 * rate); at + size_t(0.05 * rate) < out.size(); at += size_t(0.4 * rate), pick = !pick)
    {
        if (pick)
        {
            out[at] += 0.5f;
            out[at + 1] -= 0.3f;
            for (size_t i = 0; i < size_t(0.003 * rate); ++i)
                out[at + i] += 0.2f * uniform(rng) * float(std::exp(-double(i) / (0.0008 * rate)));
        }
        else
            for (size_t i = 0; i < size_t(0.025 * rate); ++i)
                out[at + i] += float(0.3 * std::sin(2.0 * M_PI * 90.0 * i / rate) * std::exp(-double(i) / (0.006 * rate)));
    }
    return out;
}
} // namespace accuracy
