#pragma once
// Synthesised bowed strings for the tracker tests: 12 harmonics falling as 1/k, a 40 ms attack,
// sustained to the end (or to the note's end), and an optional vibrato of 5.5 Hz.
#include "support/PluckedStrings.h"

#include <algorithm>
#include <cmath>
#include <vector>

struct BowedNote
{
    double onset = 0.0;    // seconds
    int note = 60;         // MIDI
    double duration = 1e9; // seconds; the bow leaves the string in 30 ms
    double detune = 0.0;   // semitones off the note
};

inline std::vector<float> RenderBowedNotes(const std::vector<BowedNote>& notes, int rate, double seconds,
                                           double vibratoSemitones)
{
    std::vector<float> out(size_t(seconds * rate), 0.0f);
    for (const BowedNote& n : notes)
    {
        double phase = 0.0;
        for (size_t i = size_t(n.onset * rate); i < out.size(); ++i)
        {
            const double t = double(i) / rate - n.onset;
            const double envelope = std::min(1.0, t / 0.04) * std::clamp(1.0 - (t - n.duration) / 0.03, 0.0, 1.0);
            if (t > n.duration && envelope <= 0.0)
                break;
            const double hz = NoteHz(n.note + n.detune + vibratoSemitones * std::sin(2.0 * M_PI * 5.5 * t));
            phase += 2.0 * M_PI * hz / rate;
            double v = 0.0;
            for (int k = 1; k <= 12 && k * hz < 0.45 * rate; ++k)
                v += std::sin(k * phase) / k;
            out[i] += float(0.1 * envelope * v);
        }
    }
    return out;
}

// Notes bowed together from the start to the end.
inline std::vector<float> RenderBowed(const std::vector<int>& notes, int rate, double seconds, double vibratoSemitones)
{
    std::vector<BowedNote> bowed;
    for (int note : notes)
        bowed.push_back(BowedNote { 0.0, note });
    return RenderBowedNotes(bowed, rate, seconds, vibratoSemitones);
}
