#pragma once
// From an input voice id to the id of the output voice that follows it. A fixed table: a frame
// holds at most 16 voices, so between two calls no more than 16 old and 16 new keys meet, and the
// audio thread never allocates for it.

#include <cstdint>

class VoiceIdMap
{
public:
    static constexpr int capacity = 32;

    // The value for key, or null.
    const int32_t* Find(int32_t key) const
    {
        for (int i = 0; i < count; ++i)
            if (entries[i].key == key)
                return &entries[i].value;
        return nullptr;
    }

    // Adds or replaces; false (nothing stored) when the table is full.
    bool Set(int32_t key, int32_t value)
    {
        for (int i = 0; i < count; ++i)
            if (entries[i].key == key)
            {
                entries[i].value = value;
                return true;
            }
        if (count == capacity)
            return false;
        entries[count++] = { key, value };
        return true;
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
    void Clear() { count = 0; }

private:
    struct Entry
    {
        int32_t key;
        int32_t value;
    };
    Entry entries[capacity] = {};
    int count = 0;
};
