#pragma once

#include "tracker/frontend/SalienceRecord.h"

#include <cstdint>

// The harmonic f0 sweep: candidate fundamentals in quarter-bin steps, each summing the
// sharpened spectrum at its harmonic bins, the best sum per MIDI pitch slot kept.

constexpr int kMaxSweepHarmonics = 11;
constexpr int kMaxSweepCandidates = 961;
constexpr float kSalienceUnreached = -10000.0f;

// One candidate fundamental with its precomputed harmonic bins and pitch slot.
struct SweepCandidate
{
    float f0 = 0.0f;           // in bins, a multiple of 0.25
    int32_t slot = 0;          // MIDI pitch slot the candidate competes for
    int32_t harmonicCount = 0; // harmonics below bin 1023, at most 11
    int16_t bins[kMaxSweepHarmonics] = {};
};

// A family's candidates in the order they are offered. Only the order within one slot
// matters, since slots are independent.
struct HarmonicSweepTable
{
    int32_t count = 0;
    SweepCandidate candidates[kMaxSweepCandidates];
};

// The candidate tables of the two sample-rate families, built once at start-up.
const HarmonicSweepTable& HarmonicSweepTable44();
const HarmonicSweepTable& HarmonicSweepTable48();

// Overwrite the record's salience and bestF0 entirely from the sharpened spectrum (1024 bins).
void HarmonicSweep44(SalienceRecord& record, const float* spectrum);
void HarmonicSweep48(SalienceRecord& record, const float* spectrum);

// Runs one table; the two sweeps above are this with their family's table. With winners (one
// entry per pitch slot) it also names each slot's winning candidate: its index in the table, or -1
// where no candidate won.
void RunHarmonicSweep(const HarmonicSweepTable& table, SalienceRecord& record, const float* spectrum,
                      int16_t* winners = nullptr);
