#pragma once

#include "tracker/frontend/SalienceRecord.h"

#include <cstdint>

// Shared questions that the recognizer stages ask of one hop's salience record.

// Raises levels[k] (one entry per peak region, kMaxPeakRegions of them) to the largest
// peakValues entry of any harmonic of the set that falls into region k outside a side peak.
// A set of more than six notes explains nothing.
void ExplainedRegions(const SalienceRecord& record, float* levels, uint64_t noteSet);

// The same for one pitch (any row of the record; pitches outside it explain nothing).
void ExplainedRegionsOfPitch(const SalienceRecord& record, float* levels, int32_t pitch);

// Sum of the kMaxPeakRegions entries of a region scratch.
float SumOfRegionLevels(const float* levels);

// How much the set's explained regions stand out against the unexplained regions around
// them (at most six places away): 0 when nothing is explained, 1 when nothing is around.
float ExplainedPeakContrast(const SalienceRecord& record, uint64_t noteSet);

// The fundamental in bins implied by a pitch's highest harmonic bin; 0 when it has none.
float FundamentalBins(const SalienceRecord& record, int32_t pitch);

// Divides the peak regions and harmonic amplitudes among the notes of the set (at most six,
// highest first). Rows 28..91 of both outputs are rewritten; other rows are left alone.
void AttributeHarmonics(const SalienceRecord& record, uint64_t notes,
                        int32_t (*bins)[kSalienceHarmonics],
                        float (*amplitudes)[kSalienceHarmonics]);

// Sub-bin positions of the spectral peaks nearest harmonics 1..7 of f0 (in bins); entries
// 1..7 of positions are written until a harmonic falls outside the spectrum.
void HarmonicPeakPositions(const float* spectrum, int32_t n, float f0, float* positions);
