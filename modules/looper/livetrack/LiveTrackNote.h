#pragma once
#include <cstdint>

// One recorded note of a live track: a plain record that crosses threads by value.
struct LiveTrackNote
{
    int32_t onset = 0;    // ms of play position when the note began
    int32_t gridTime = 0; // quantised onset; the onset until quantised
    int32_t note = 0;     // MIDI note; an open note is active while this is above 0
    int32_t string = -1;  // 0..5, -1 none
    int32_t fixedString = -1; // chosen by the user (pasted chords), -1 none
    int32_t reserved = 0;
    int32_t group = 0;        // onset group
    int32_t chordSegment = 0;
    uint8_t dropped = 0;      // left out of its group
    int32_t line = 0;         // 0, or the run number of the melodic line
    int32_t fixed = 0;        // -1 when the user fixed the note's string
    int32_t level = 0;        // loudness at the note's second frame, at least 1
    int32_t length = 0;       // frames the note sounded

    // The note of a string and fret in the standard tuning (what the chord readers make): onset and
    // grid time at the time, no fixed string.
    static LiveTrackNote AtStringAndFret(int32_t time, int string, int fret, int32_t level, int32_t length) noexcept;
};
