#pragma once
// Note combinations kept in ascending order of their pitch sums, each with a value; two
// combinations whose sums are equal are one entry, whose stored set stays. The room is inline, so
// the audio path can build and copy maps every hop. Entry holds the set (member set) and the value.
#include "tracker/modules/PitchSet.h"

template <class Entry, int Capacity>
class PitchSetMap
{
public:
    static constexpr int kCapacity = Capacity;

    // The entry whose sum equals the set's: the stored one when there is one, else a new entry
    // with a default value. Null when the map is full or the sum is NaN (it has no place).
    Entry* FindOrCreateEntry(const PitchSet& set) noexcept
    {
        const float key = set.Sum();
        int at = 0;
        while (at < count && entries[at].set.Sum() < key)
            ++at;
        if (at < count && entries[at].set.Sum() == key)
            return &entries[at];
        if (count >= kCapacity || !(key == key))
            return nullptr;
        for (int i = count; i > at; --i)
            entries[i] = entries[i - 1];
        entries[at] = Entry {};
        entries[at].set = set;
        ++count;
        return &entries[at];
    }

    const Entry* FindEntry(const PitchSet& set) const noexcept
    {
        const float key = set.Sum();
        for (int i = 0; i < count; ++i)
            if (entries[i].set.Sum() == key)
                return &entries[i];
        return nullptr;
    }

    // Drops every entry the test holds for, in place; the others keep their order.
    template <class Test>
    void RemoveIf(Test&& test) noexcept
    {
        int kept = 0;
        for (int i = 0; i < count; ++i)
            if (!test(entries[i]))
                entries[kept++] = entries[i];
        count = kept;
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
