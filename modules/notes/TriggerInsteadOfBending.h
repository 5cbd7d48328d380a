#pragma once
// Turns tracked voices into voices that never bend farther than a limit from the note they started
// on: a voice that moves beyond it ends, and a new voice starts on the nearest semitone, as a
// keyboard strikes a new key. The caller owns the state frame and the id map and passes the same
// ones on every call; after the call the state frame is its result. Audio thread, no allocation.

#include "modules/framework/VoderirFrame.h"
#include "modules/notes/VoiceIdMap.h"

// maxBend in semitones (0 keeps every voice exactly on its semitone); with preserveStrike a
// re-triggered voice keeps the input's strike, otherwise it takes the input's newest level.
void TriggerInsteadOfBending(const VoderirFrame& input, VoderirFrame& state, int maxBend, VoiceIdMap& voiceMap,
                             bool preserveStrike);

// The form for a single MIDI channel: with more than one input voice any change of semitone
// re-triggers; with one voice only a move beyond bendRange does. Pitches are passed on unrounded.
void RetriggerBeyondBendRange(const VoderirFrame& input, VoderirFrame& state, int bendRange, VoiceIdMap& voiceMap);
