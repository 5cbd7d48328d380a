#pragma once
// How much of a spectrum a note combination explains, and whether the strongest note of a hop is
// taken as the note that sounds.
#include "tracker/modules/CandidateNoteSets.h"
#include "tracker/modules/FinalStagePeaks.h"

// Sum over the peak regions of the square root of the largest magnitude that a harmonic of one of
// the notes (rounded; up to 11 harmonics below about 3 kHz) finds in the region; harmonics that
// share a region count once. A set of more than 6 notes has salience 0.
double NoteSetSalience(PitchSet notes, const StageSpectrum& spectrum, const RegionMap& regions,
                       double sampleRate) noexcept;

// One hop's candidate decision. stored holds the previous hop's candidates and receives this
// hop's; hop is working room. The strongest note (when there is one) with its salience becomes the
// hop's candidate; it is accepted only when the previous hop had a candidate, its share of the
// region-maximum sum is at least 0.2 and its smoothed chain length at least 5. Without a strongest
// note nothing is accepted.
struct CandidateDecision
{
    bool hasStrongest = false;
    int strongestNote = 0;
    double salience = 0.0;
    double regionMaximumSum = 0.0;
    float smoothedChainLength = 0.0f; // of the strongest note
};
void AcceptCandidate(const CandidateDecision& decision, CandidateNoteSets& stored, CandidateNoteSets& hop,
                     PitchSet& accepted) noexcept;
