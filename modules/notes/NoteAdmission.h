#pragma once
// What a note module takes from an input voice: its rounded note, whether that note may sound and
// a level that is a usable number. Frames from external modules may carry any bits, so a pitch
// that is no number (or lies far beyond any note) rounds to a note outside every range.

#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace notes
{
constexpr int lowestNote = 11;
constexpr int highestNote = 127;
constexpr int noNote = -1000000;
// The most controller changes a frame carries (the audio system's own limit): a state frame
// reserves this much so that copying the input's list on the audio thread does not allocate.
constexpr size_t controllerCapacity = 1024;

// Halfway cases away from zero.
inline int RoundedNote(float pitch)
{
    if (!std::isfinite(pitch) || std::abs(pitch) > 100000.0f)
        return noNote;
    return int(std::lround(pitch));
}

// A note in 11..127 from a whole value held as a double (no overflow for any input).
inline bool IsPlayable(double note)
{
    return note >= lowestNote && note <= highestNote;
}

// max(level, 1); a level that is no number or infinite reads as 1.
inline float LevelAtLeastOne(float level)
{
    return std::isfinite(level) && level > 1.0f ? level : 1.0f;
}
}
