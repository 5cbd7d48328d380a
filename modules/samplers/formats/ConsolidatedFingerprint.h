#pragma once
// The spectral fingerprint of 2048 frames that a consolidated instrument's region list names its
// samples by: 64 levels 0..15.

#include "modules/samplers/formats/ConsolidatedRegionList.h"

class FFT;

// Fingerprints block (2048 frames, overwritten by its windowed form) with a 2048-point transform.
// False, levels untouched, when the block has no finite non-zero spectrum to scale by.
bool ComputeBlockFingerprint(float* block, FFT& fft, uint8_t* levels);

// The index of the record nearest to the levels (sum of absolute level differences, the first on
// ties) and that sum; -1 without records.
int NearestRecord(const uint8_t* levels, const std::vector<ConsolidatedRecord>& records, int& sum);
