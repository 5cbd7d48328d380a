#pragma once
// Strummed shapes for the tests that play a guitar to the trackers: the played strings of a
// six-string shape in the standard tuning, from the lowest up.
#include "modules/looper/GuitarTuning.h"
#include "support/PluckedStrings.h"

#include <vector>

namespace strums
{
// Adds the plucks of the shape (a fret a string, Grip::kNotPlayed for a string not played) at t,
// the strings spread seconds apart, each sounding for duration seconds.
inline void AddStrum(std::vector<Pluck>& plucks, const int (&frets)[Grip::kStrings], double t, double spread, double duration)
{
    int string = 0;
    for (int s = 0; s < Grip::kStrings; ++s)
        if (frets[s] != Grip::kNotPlayed)
            plucks.push_back({ t + spread * string++, GuitarTuning::StandardNoteAt(s, frets[s]), duration });
}
} // namespace strums
