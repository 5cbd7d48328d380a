#pragma once

#include "tracker/frontend/SalienceRecord.h"
#include "tracker/frontend/TemporalTracking.h"

#include <cstdint>

// Steps that both guitar recognizers take on every analysed hop.

// The log-compressed spectrum: max(0, (ln(s / 3 + 1/e) + 1) / 1.5) per bin, so 0 stays 0.
float LogCompressed(float magnitude);

// The log-compressed bins of a spectrum, each worked out when first read: the recognizers read
// them at their pitches' harmonics only, about half the bins. The spectrum (kSalienceBins) must
// stay unchanged until the next Reset.
class LogCompressedBins
{
public:
    void Reset(const float* spectrum);
    float operator[](int32_t bin)
    {
        if (!known[bin])
        {
            values[bin] = LogCompressed(source[bin]);
            known[bin] = true;
        }
        return values[bin];
    }

private:
    const float* source = nullptr;
    float values[kSalienceBins] = {};
    bool known[kSalienceBins] = {};
};

// growth[p] = the power sum now against 11 hops ago, for pitches 28..91 (a plain division:
// a silent past gives infinity or NaN); entries 0..27 are 0.
void GrowthRatios(const PitchHistory& power, float* growth);

// perNote[pitch] = sum for every candidate of the record (128 entries by MIDI note).
void FillCandidateSums(const SalienceRecord& record, float* perNote);

// Clears a ring by a full turn of zero columns.
void ClearHistory(PitchHistory& history);

// The lowest note of a non-empty set.
inline int32_t LowestNote(uint64_t noteSet) { return kLowestAnalysedPitch + __builtin_ctzll(noteSet); }

// Counts the hold counters of pitches 28..91 down: above 1 loses 1, anything else becomes 0.
void CountDownHolds(int32_t* holdCounters);

// The notes of set whose hold counter is above 0, removed.
uint64_t WithoutHeld(uint64_t noteSet, const int32_t* holdCounters);

// A partial stands clear of the input's own noise floor when its bin holds more than this many
// times the floor there: steady hiss or hum never gets there once the floor has settled (pink
// noise in about one bin of a thousand), a string's partial does by far, even over that noise.
constexpr float kClearOfNoiseFloor = 8.0f;

// A pitch is heard over the noise floor when one of its partials stands clear of it.
inline bool HeardOverNoiseFloor(int32_t clearPartials) { return clearPartials > 0; }

// The notes of newNotes not heard over the noise floor (clear partials by MIDI note).
uint64_t NotesOnTheNoiseFloor(uint64_t newNotes, const int32_t* clearPartials);

// No onset evidence for a pitch not heard over the noise floor: noise grows as much as a soft
// attack from hop to hop, never far above its own floor.
void DropOnsetsOnTheNoiseFloor(float* onset, const int32_t* clearPartials);

// A note at a sub-harmonic position of a sounding note (12, 19, 24 or 28 semitones under it,
// where the sounding note's partials are its 2nd, 3rd, 4th or 5th) shows evidence of its own
// when the loudest of its partials that the sounding note does not share (for 12 under, its odd
// partials; for 19 under, partials 1, 2, 4 and 5) reaches this share of the loudest shared one.
constexpr float kOwnPartialsShare = 0.6f;

// The notes of newNotes that lie at a sub-harmonic position of a note of sounding without
// evidence of their own in the amplitude spectrum (kSalienceBins, by the record's harmonic bins).
uint64_t SubharmonicGhosts(const SalienceRecord& record, const float* amplitude, uint64_t newNotes, uint64_t sounding);
