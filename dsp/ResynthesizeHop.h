#pragma once
// Additive resynthesis of one spectral hop (256 bins of reference frequency, phase and magnitude)
// into 256 samples, every partial transposed by a frequency factor. The caller keeps one state per
// lane and passes it to every hop of that lane; the function keeps nothing of its own.

#include "engine/SignalBlocks.h"

constexpr int kResynthesisHop = 256;
constexpr int kResynthesisStateSize = 768; // previous phases, previous amplitudes, oscillator phases

// Overwrites out with the hop's 256 samples and updates state. A null hop gives silence and leaves
// the state as it is.
void ResynthesizeHop(const SpectralBlock* hop, float frequencyFactor, float* state, float* out) noexcept;
