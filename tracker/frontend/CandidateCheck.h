#pragma once

#include "tracker/frontend/SalienceRecord.h"

#include <cstdint>

// May pitch join the other notes in this hop? The clear top of the salience list is accepted at
// once; otherwise the pitch needs support, enough strength beside the other notes, the cached
// spectral verification of its mode (plain, above all others, or inside a chord span), its own
// harmonics standing out between its neighbours, surplus over the higher notes, and a win over
// its semitone neighbours among the candidates. relaxed skips the clear top, the support and
// the inside mode. Verdicts of the verification are cached per mode in record.checkMemo.
bool CheckCandidate(SalienceRecord& record, int32_t pitch, uint64_t otherNotes, bool relaxed);

// The spectral verification of one mode; above and inside are never both true.
bool VerifyCandidate(const SalienceRecord& record, int32_t pitch, bool above, bool inside);

// The pitch is a candidate and its harmonics outside the other notes' regions sum to more than
// those of either semitone neighbour that is a candidate.
bool BeatsSemitoneNeighbours(const SalienceRecord& record, int32_t pitch, uint64_t otherNotes);

// The inside flag: the notes hold a note 5..8 semitones below and one 4..7 above the pitch,
// at most an octave apart.
bool SitsInsideChordSpan(int32_t pitch, uint64_t otherNotes);
