#pragma once
// Harmonic strengths read from a magnitude spectrum, and the brightness they give.

#include "modules/framework/VoderirFrame.h"

// Measures harmonics 1..11 of f0 (those below 20 kHz) by linear interpolation between bins, times
// gain. A harmonic whose bins lie outside the numBins of the spectrum measures 0. Returns the level
// 200 x sqrt (sum of the 11 values); out (may be null) receives the 11 harmonics.
float MeasureHarmonics (float f0, const float* spectrum, int numBins, double binsPerHz, double gain, Harmonic* out);
// The same on two spectra of numBins bins, taking per harmonic the larger value before the gain;
// spectrum2 may be null.
float MeasureHarmonicsOfLarger (float f0, const float* spectrum, const float* spectrum2, int numBins,
                                double binsPerHz, double gain, Harmonic* out);

// 0 for a pure tone, rising with the weight of the upper harmonics, at most 3.5.
float BrightnessOfHarmonics (const float amplitudes[VoderirFrame::numHarmonics]);
