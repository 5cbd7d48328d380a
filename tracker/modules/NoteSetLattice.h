#pragma once
// One hop of the duophonic stage's lattice of note sets: every set of the hop with the set of the
// previous hop it follows and the score accumulated along that path. An equal pitch sum finds the
// stored entry; its set stays and the caller overwrites the predecessor and the score.
#include "tracker/modules/PitchSetMap.h"

struct LatticeEntry
{
    PitchSet set;
    PitchSet predecessor;
    float score = 0.0f;
};

// A hop holds at most 13 candidate sets.
using NoteSetLattice = PitchSetMap<LatticeEntry, 16>;
