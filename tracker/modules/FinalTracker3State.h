#pragma once
// The working record of the duophonic stage: the per-note table of a hop, what is kept from hop
// to hop (smoothed chain lengths, the meter, three lattices of note sets), the two strongest notes
// with their rivals, and the hop's spectral working room, all inline so that a hop allocates
// nothing.
#include "tracker/modules/FinalStagePeaks.h"
#include "tracker/modules/CandidateNoteSets.h"
#include "tracker/modules/HarmonicChain.h"
#include "tracker/modules/NoteSetLattice.h"

#include <atomic>

struct NoteEntry
{
    // Cleared every hop.
    float chainScore = 0.0f;
    float strength = 0.0f;      // chainScore x sqrt(fundamentalHz): the ranking key
    float fundamentalHz = 0.0f; // 0: no result for the note
    HarmonicChain chain;        // highest member first
    // Kept from hop to hop: this hop's chain length + half the previous value.
    float smoothedChainLength = 0.0f;
};

// A note of the hop by its result: strength and refined fundamental; 0 for both when missing.
struct StrongNote
{
    float strength = 0.0f;
    float fundamentalHz = 0.0f;
};

// A note that explains what a strong note's chain leaves unexplained: an energy product and its
// fundamental; 0 for both when missing.
struct RivalNote
{
    float energy = 0.0f;
    float fundamentalHz = 0.0f;
};

// What the chain step hands to the candidate step: the two strongest notes and, for each, the two
// best rivals ((e1, f1), (e2, f2) of best1; (g1, y1), (g2, y2) of best2).
struct StrongestNotes
{
    StrongNote best1, best2;
    RivalNote rivalsOfBest1[2], rivalsOfBest2[2];
};

struct FinalTracker3State
{
    static constexpr int kNotes = 128;

    NoteEntry entries[kNotes];
    // Half the largest chain score of notes 1..127 of the last hop; read by the panel.
    std::atomic<float> meterLevel { 0.0f };
    NoteSetLattice latticeTwoBack, latticeOneBack, latticeNow;

    // The hop's outcome of the chain step.
    StrongestNotes strongest;

    // The attack clock: hops since the newest attack (a hop whose short-window energy rose more
    // than eightfold over the hop before), 0 in that hop and kNoAttack while none has come; and
    // the short window's energy of the last hop. A chain's fundamental read from windows that
    // hold only a few periods of a new note comes out sharp, since its harmonics are not yet
    // resolved: a new pitch waits until the note has sounded long enough.
    static constexpr int kNoAttack = 1 << 20;
    int hopsSinceAttack = kNoAttack;
    double shortWindowEnergy = 0.0;
    // The lowest of the strongest notes read since the newest attack (0 when none): its harmonics
    // may be what a higher reading of a later hop is made of, so it must resolve first as well.
    float attackLowestHz = 0.0f;
    // Whether a voice was released as it faded since the newest attack, the least short-window
    // energy since then, and whether the sound has not risen again above twice that: a fading
    // sound read again would open a voice on its tail.
    bool voiceFaded = false;
    double fadedEnergy = 0.0;
    bool fading = false;
    // Whether the short window's energy fell below a quarter of the hop before's: the bow or the
    // finger left the string, and what the windows still read are the harmonics of its tail.
    bool stopping = false;

    // Working room of a hop.
    StageSpectrum s0, s1, s2;
    RegionMap r1, r2;
    RawPeakList raw;
    SelectedPeakList l0, l1, l2;
    double l0Levels[SelectedPeakList::capacity()], l1Levels[SelectedPeakList::capacity()],
        l2Levels[SelectedPeakList::capacity()];
    HarmonicChain trialChains[2]; // one grid point's chains: S1, then S0 or S2
    CandidateNoteSets candidates; // the hop's candidate sets
    NoteSetLattice linked;        // the lattice the hop builds
};
