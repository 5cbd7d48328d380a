#pragma once

#include "tracker/frontend/SalienceRecord.h"

#include <cstdint>

// One hop's harmonic salience analysis: from the hop's 1024-bin magnitude spectrum (bin 0 set
// to 0 by the caller) to peak regions, a sharpened spectrum, the best fundamental per pitch
// slot, per-pitch harmonic tables and sums, and the checked pitch candidates.
//
// record may be fresh or reused from an earlier hop: every list and table the run fills is
// rewritten, not appended to (pitchSupport, which the recognizer fills afterwards, is left
// alone; SalienceRecord::Reset clears it). baseRate is the family base rate (44100 or 48000),
// exponent the sharpening power (at least 1), threshold the score a candidate must reach.
// Returns the record's sharpened spectrum.
const float* HarmonicSalience(SalienceRecord& record, const float* spectrum, int baseRate,
                              int exponent, float threshold);

// The acceptance test of one pitch whose tables are filled: enough harmonics above the noise
// floor, then the fifth, octave and twelfth below above limit, the harmonic shape, and the
// pitch an octave above not explaining it better. Pitches outside 0..91 never pass.
bool CheckPitchCandidate(const SalienceRecord& record, int32_t pitch, float limit);
