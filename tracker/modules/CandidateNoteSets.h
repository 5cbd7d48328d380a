#pragma once
// Note combinations with a float score each, kept in ascending order of their pitch sums; two
// combinations whose sums are equal are one entry. The room is inline, so the audio path can
// build and copy sets every hop.
#include "tracker/modules/PitchSet.h"

class CandidateNoteSets
{
public:
    static constexpr int kCapacity = 64;

    struct Entry
    {
        PitchSet set;
        float score = 0.0f;
    };

    // The score of the entry whose sum equals the set's: the stored one when there is one (the
    // stored set stays), else a new entry with score 0. Null when the map is full.
    float* FindOrCreate(const PitchSet& set) noexcept
    {
        const float key = set.Sum();
        int at = 0;
        while (at < count && entries[at].set.Sum() < key)
            ++at;
        if (at < count && entries[at].set.Sum() == key)
            return &entries[at].score;
        if (count >= kCapacity || !(key == key)) // a NaN sum has no place in the order
            return nullptr;
        for (int i = count; i > at; --i)
            entries[i] = entries[i - 1];
        entries[at] = Entry { set, 0.0f };
        ++count;
        return &entries[at].score;
    }

    const float* Find(const PitchSet& set) const noexcept
    {
        const float key = set.Sum();
        for (int i = 0; i < count; ++i)
            if (entries[i].set.Sum() == key)
                return &entries[i].score;
        return nullptr;
    }

    void clear() noexcept { count = 0; }
    int size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    Entry* begin() noexcept { return entries; }
    Entry* end() noexcept { return entries + count; }
    const Entry* begin() const noexcept { return entries; }
    const Entry* end() const noexcept { return entries + count; }
    const Entry& operator[](int i) const noexcept { return entries[i]; }

private:
    Entry entries[kCapacity];
    int count = 0;
};
