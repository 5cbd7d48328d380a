#pragma once
// Note combinations with a float score each, kept in ascending order of their pitch sums; two
// combinations whose sums are equal are one entry.
#include "tracker/modules/PitchSetMap.h"

struct ScoredPitchSet
{
    PitchSet set;
    float score = 0.0f;
};

class CandidateNoteSets : public PitchSetMap<ScoredPitchSet, 64>
{
public:
    using Entry = ScoredPitchSet;

    // The score of the entry whose sum equals the set's: the stored one when there is one (the
    // stored set stays), else a new entry with score 0. Null when the map is full.
    float* FindOrCreate(const PitchSet& set) noexcept
    {
        Entry* e = FindOrCreateEntry(set);
        return e != nullptr ? &e->score : nullptr;
    }
    const float* Find(const PitchSet& set) const noexcept
    {
        const Entry* e = FindEntry(set);
        return e != nullptr ? &e->score : nullptr;
    }
};
