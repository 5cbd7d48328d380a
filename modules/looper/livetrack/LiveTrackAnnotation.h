#pragma once
#include "modules/looper/Grip.h"
#include "modules/looper/livetrack/LiveTrackNote.h"

#include <vector>

// The grips one hand can play the group's notes with (standard tuning), those that put a note
// the user fixed on another fret than its string's left out; whether any remains.
bool FindGroupGrips(const std::vector<LiveTrackNote*>& group, std::vector<Grip>& grips);

// Each note takes the first string the grip plays its MIDI note on; a note no string plays keeps
// its string.
void AssignStringsFromGrip(const std::vector<LiveTrackNote*>& group, const Grip& grip);
