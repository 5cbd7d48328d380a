#pragma once
// The expressive stage's per-hop rules around its search: which notes may start or replace a
// voice, which voices end, and which strings the voices take.
#include "tracker/frontend/HighwayVoiceStages.h"

// The monophonic hint may start the first note only while no voice sounds.
bool HintMayStartANote(int soundingVoices, float hintPitch, int32_t hintAge);

// Whether a young recognizer note may replace a dropped voice: another note, more than 0.667 and
// less than 3.5 semitones away.
bool IsReplacementCandidate(float candidatePitch, float droppedPitch);

// Removes the voices whose harmonics faded below level 1.0, then those whose harmonics in the
// medium spectrum fell below 0.324 of what they were in the oldest copy (newest and oldest hold
// kHighwayRegionBins bins; harmonics above them take no part).
void EndFadedVoices(VoderirFrame::VoiceVector& voices, const float* newestMedium, const float* oldestMedium,
                    double binsPerHz);

// In a hop where a voice started (age 1), gives every voice the highest string that the string
// assignment of the set's notes puts its note on; otherwise leaves the string fields alone.
void AssignVoiceStrings(VoderirFrame::VoiceVector& voices);
