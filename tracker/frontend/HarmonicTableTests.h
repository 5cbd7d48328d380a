#pragma once

#include "tracker/frontend/SalienceRecord.h"

#include <cstdint>

// Measurements that decide whether a pitch really sounds: the spectrum at the pitch's
// harmonics against the places where a related (usually lower) pitch would put energy, against
// the noise floor, and against what other notes already explain. Each is a pure function of
// one filled record; plain divisions by zero give infinity or NaN for the caller to judge.

// Owner map: per bin, the pitch that alone claims the bin's peak region, -1 where two or more
// harmonics claim it, 0 where none does.
using OwnerMap = int32_t[kSalienceBins];

// Medians of the ratios between the pitch's harmonics (in magnitude) and the bins where a
// lower (or once a higher) pitch would have partials.
float SemitoneBelowRatio(const SalienceRecord& record, int32_t pitch);
float SemitoneAboveRatio(const SalienceRecord& record, int32_t pitch);
float FifthBelowRatio(const SalienceRecord& record, int32_t pitch);
float OctaveBelowRatio(const SalienceRecord& record, int32_t pitch);
float TwelfthBelowRatio(const SalienceRecord& record, int32_t pitch);

// The same against the envelope of a lower note whose multiple-th harmonic the pitch is: what
// the pitch's partials stand above that note's neighbouring partials.
float HarmonicOverLowerRatio(const SalienceRecord& record, int32_t pitch, int multiple);

// What is left of the pitch's partials (harmonics 1..11, in magnitude) once the lower note whose
// multiple-th harmonic the pitch is has been taken out: each shared partial loses that note's
// expected amplitude there, the mean of its two neighbouring partials (and never more than the
// partial itself). Returns the left-over share of the pitch's partial magnitude, 0 when it has none.
float ResidualOverLowerShare(const SalienceRecord& record, int32_t pitch, int multiple);

// Harmonic energy against energy on a grid of half or third fundamentals (at most 10).
float HalfGridRatio(const SalienceRecord& record, int32_t pitch, int firstHarmonic);
float ThirdGridRatio(const SalienceRecord& record, int32_t pitch, int firstHarmonic);
float EvenHarmonicFifthRatio(const SalienceRecord& record, int32_t pitch);
float HalfGridPeakRatio(const SalienceRecord& record, int32_t pitch, int firstHarmonic);
float ThirdGridPeakRatio(const SalienceRecord& record, int32_t pitch, int firstHarmonic);
float OwnedInBetweenRatio(const SalienceRecord& record, int32_t pitch, const OwnerMap& owner);

// What a pitch adds to the regions explained by another pitch or a note set.
float IntervalGain(const SalienceRecord& record, int32_t pitch, int32_t interval);
float NoteSetGain(const SalienceRecord& record, int32_t pitch, uint64_t mask);
float ExplainedFraction(const SalienceRecord& record, uint64_t mask);
float AboveSurplusRatio(const SalienceRecord& record, uint64_t mask, int32_t pitch);

// Ownership of peak regions by listed pitches.
void BuildOwnerMap(const SalienceRecord& record, const int32_t* pitches, int count, OwnerMap& owner);
float OwnedHarmonicSum(const SalienceRecord& record, int32_t pitch, const OwnerMap* owner);
float NeighbourLevelRatio(const SalienceRecord& record, int32_t pitch, uint64_t mask,
                          const OwnerMap& owner);

// Shape and notch tests.
bool IsHarmonicNotch(const SalienceRecord& record, int32_t pitch, int harmonic, float factor);
int32_t NearestHarmonicDistance(const SalienceRecord& record, int32_t pitch, int32_t bin);
float NotchScore(const SalienceRecord& record, int32_t pitch, uint64_t mask);
float HarmonicShapeCheck(const SalienceRecord& record, int32_t pitch);
float UpperPitchRatio(const SalienceRecord& record, int32_t pitch);
float FundamentalShare(const SalienceRecord& record, int32_t pitch);
float FallingSlopeShare(const SalienceRecord& record, int32_t pitch);
float NeighbourPeakShare(const SalienceRecord& record, int32_t pitch);
float PitchSumPeakRatio(const SalienceRecord& record, int32_t pitch);

// Share of the pitch's harmonics that stand above the noise floor by more than limit, or 0
// when none stands above it by more than 1.2; stops early once the vote is clear.
float FloorVote(const SalienceRecord& record, int32_t pitch, float limit);
