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

// Where the stages' chain searches differ.
struct ChainOptions
{
    // Strength 0 when the harmonics of twice the fundamental hold at least as much as its own.
    bool octaveTest = true;
    // The chain by descending magnitude; otherwise as followed, the highest member first.
    bool byMagnitude = true;
};

// peaks: a selected list sorted by ascending frequency, the sentinel first. chain receives the
// chain's peaks in the order the options ask. levels (may be null) holds the front end's level of
// each peak's magnitude, worked out once for the many fundamentals a hop tries on one list.
ChainResult FindHarmonicChain(const DFTModule& dft, const SelectedPeakList& peaks, const StageSpectrum& spectrum,
                              HarmonicChain& chain, float f0, double sampleRate, const double* levels = nullptr,
                              ChainOptions options = {}) noexcept;

// The front end's level of every peak of a list, for FindHarmonicChain.
void PeakLevels(const DFTModule& dft, const SelectedPeakList& peaks, double* levels) noexcept;

// Sum of the square roots of the magnitudes at harmonics 1..7 of x up to 5000 Hz.
double SumHarmonicMagnitudes(double x, const StageSpectrum& spectrum, double sampleRate) noexcept;
