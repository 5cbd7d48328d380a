#pragma once
// From one voice id to another (input voice to the output voice that follows it, or back). A fixed
// table kept in ascending key order: a frame holds at most 16 voices, so the audio thread never
// allocates for it.

#include <cstdint>

template <int Capacity>
class FixedVoiceIdMap
{
public:
    static constexpr int capacity = Capacity;

    // The value for key, or null.
    const int32_t* Find(int32_t key) const
    {
        const int i = LowerBound(key);
        return i < count && entries[i].key == key ? &entries[i].value : nullptr;
    }

    // Adds or replaces; false (nothing stored) when the table is full.
    bool Set(int32_t key, int32_t value)
    {
        const int i = LowerBound(key);
        if (i < count && entries[i].key == key)
        {
            entries[i].value = value;
            return true;
        }
        if (count == capacity)
            return false;
        for (int j = count; j > i; --j)
            entries[j] = entries[j - 1];
        entries[i] = { key, value };
        ++count;
        return true;
    }

    void Erase(int32_t key)
    {
        KeepOnly([key](int32_t k) { return k != key; });
    }

    // Keeps only the entries whose key passes keep(key), in their order.
    template <typename Predicate>
    void KeepOnly(Predicate keep)
    {
        int kept = 0;
        for (int i = 0; i < count; ++i)
            if (keep(entries[i].key))
                entries[kept++] = entries[i];
        count = kept;
    }

    int Size() const { return count; }
    bool Full() const { return count == capacity; }
    void Clear() { count = 0; }
    int32_t KeyAt(int i) const { return entries[i].key; }
    int32_t ValueAt(int i) const { return entries[i].value; }

private:
    int LowerBound(int32_t key) const
    {
        int i = 0;
        while (i < count && entries[i].key < key)
            ++i;
        return i;
    }

    struct Entry
    {
        int32_t key;
        int32_t value;
    };
    Entry entries[capacity] = {};
    int count = 0;
};

// Between two calls of the re-triggering no more than 16 old and 16 new keys meet.
using VoiceIdMap = FixedVoiceIdMap<32>;
// A module that keeps one entry per voice of its own frame.
using FrameVoiceIdMap = FixedVoiceIdMap<16>;
