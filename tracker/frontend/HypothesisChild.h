#pragma once

#include "tracker/frontend/Hypothesis.h"
#include "tracker/frontend/SalienceRecord.h"

#include <cstdint>

// What building one child hypothesis measures of its notes (at most six, ascending).
struct ChildLevels
{
    int count = 0;
    int32_t notes[kHypothesisNotes] = {};
    float heldSum[kHypothesisNotes] = {};   // sum of the 11 held levels
    float heldPeak[kHypothesisNotes] = {};  // largest held level, at least 0
    float ownedHeld[kHypothesisNotes] = {}; // held levels over the harmonics the note owns
    float ownedNow[kHypothesisNotes] = {};  // the same harmonics as attributed, before the hold
    float explained = 0.0f;                 // sum of the per-region credits of the notes
};

// Hold of a note's level row (entries 1..11) against its levels in the parent: the larger
// (Max) or smaller (Min) of both per harmonic. False, row unchanged, when the pitch is below 28
// or not a note of the parent.
bool HoldHarmonicMax(const Hypothesis& parent, int32_t pitch, float* row);
bool HoldHarmonicMin(const Hypothesis& parent, int32_t pitch, float* row);

// Attributes the hop's harmonics among the child's notes, holds each note's levels against the
// parent (the smaller for notes older than 9 hops when holdOldNotesLow, else the larger), writes
// the child's harmonic rows and measures it. The attribution tables live only in this call, so
// callers may recurse afterwards with little stack.
void BuildChildLevels(const SalienceRecord& record, const Hypothesis& parent, Hypothesis& child,
                      bool holdOldNotesLow, ChildLevels& levels);

// Index of the first smallest of n values (NaN never counts as smaller), and the largest value.
int FirstSmallest(const float* values, int n);
float Largest(const float* values, int n);

// Keeps the best hypothesis per note set among hypotheses[0..count): the child in slot count
// is counted when its set is new, copied over the stored one of its set when it scores
// strictly higher, and dropped otherwise (nullptr).
Hypothesis* StoreBestPerNoteSet(Hypothesis* hypotheses, int32_t& count);

// The smallest non-zero age of the hypothesis' notes and its bit (lowest of equals); age 0
// when it has no aged note.
struct YoungestNote
{
    int bit = -1;
    int age = 0;
};
YoungestNote FindYoungestNote(const Hypothesis& hypothesis);
