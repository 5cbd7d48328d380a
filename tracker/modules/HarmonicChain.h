#pragma once
// Harmonic chains of the final tracking stages: for one candidate fundamental, the best sequence of
// selected peaks spaced one to four times the fundamental apart, its refined fundamental and its
// strength; and the octave test that a chain's fundamental must pass.
#include "tracker/modules/FinalStagePeaks.h"

class DFTModule;

using HarmonicChain = FixedList<StagePeak, 51>;

struct ChainResult
{
    float fundamental = 0.0f; // refined, Hz; 0 without a chain
    float strength = 0.0f;
    float score = 0.0f;       // best chain score - 100
};

// peaks: a selected list sorted by ascending frequency, the sentinel first. chain receives the
// chain's peaks by descending magnitude.
ChainResult FindHarmonicChain(const DFTModule& dft, const SelectedPeakList& peaks, const StageSpectrum& spectrum,
                              HarmonicChain& chain, float f0, double sampleRate) noexcept;

// Sum of the square roots of the magnitudes at harmonics 1..7 of x up to 5000 Hz.
double SumHarmonicMagnitudes(double x, const StageSpectrum& spectrum, double sampleRate) noexcept;
