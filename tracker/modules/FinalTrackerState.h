#pragma once
// The working record of one string's final tracking stage: the per-note table of a hop, what is
// kept from hop to hop (smoothed chain lengths, the previous hop's candidates) and the hop's
// spectral working room, all inline so that a hop allocates nothing.
#include "tracker/modules/CandidateNoteSets.h"
#include "tracker/modules/FinalStagePeaks.h"
#include "tracker/modules/HarmonicChain.h"

struct FinalTrackerState
{
    static constexpr int kNotes = 128;

    // Cleared every hop.
    float strength[kNotes] = {};
    float fundamentalHz[kNotes] = {};
    HarmonicChain chain[kNotes];
    // Kept from hop to hop.
    float smoothedChainLength[kNotes] = {};
    CandidateNoteSets candidates;

    // The hop's outcome.
    bool hasStrongest = false;
    int strongestNote = 0;
    float maximumStrength = 0.0f;
    double regionMaximumSum = 0.0;
    PitchSet accepted;

    // Working room of a hop.
    StageSpectrum s0, s1, s2;
    RegionMap r1, r2;
    RawPeakList p0, p1, p2;
    SelectedPeakList q0, q1, q2;
    double q0Levels[SelectedPeakList::capacity()], q1Levels[SelectedPeakList::capacity()],
        q2Levels[SelectedPeakList::capacity()];
    HarmonicChain trialChains[3]; // one note's chains on the three spectra
    CandidateNoteSets hopCandidates;

    // Back to a new stage's state, in place (the record is too large for a temporary).
    void Reset() noexcept
    {
        for (int n = 0; n < kNotes; ++n)
        {
            strength[n] = fundamentalHz[n] = smoothedChainLength[n] = 0.0f;
            chain[n].clear();
        }
        candidates.clear();
        hopCandidates.clear();
        hasStrongest = false;
        strongestNote = 0;
        maximumStrength = 0.0f;
        regionMaximumSum = 0.0;
        accepted.clear();
    }
};
