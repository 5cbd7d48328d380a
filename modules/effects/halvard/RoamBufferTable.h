#pragma once
// The buffer tables the "Bow MOD" module lends to the amp line through the tone record's source
// reference: each holds references to byte buffers that the module owns. The amp's partial
// synthesis reads the first table as a per-note level profile: the buffer at the index of a note
// holds rows of 128 level bytes, one row per profile position.

#include <cstddef>
#include <cstdint>
#include <vector>

struct RoamBuffer
{
    std::vector<uint8_t> bytes;
};

struct RoamBufferTable
{
    static constexpr int kSets = 3, kSetSize = 384, kReferences = kSets * kSetSize;
    static constexpr int kRowBytes = 128;
    static constexpr int kFirstProfileNote = 20, kLastProfileNote = 73;

    RoamBuffer* references[kReferences] = {};
    int32_t setCount = kSets;

    // The profile row of position for the note nearest to note among the notes 20 to 73 whose
    // buffer is not empty (the lower note on equal distance); null when there is none or when
    // that buffer does not hold the position's whole row.
    const uint8_t* ProfileRow(int note, int position) const
    {
        const RoamBuffer* nearest = nullptr;
        long long best = 0;
        for (int n = kFirstProfileNote; n <= kLastProfileNote; ++n)
        {
            const RoamBuffer* b = references[n];
            if (b == nullptr || b->bytes.empty())
                continue;
            const long long d = n > note ? (long long) n - note : (long long) note - n;
            if (nearest == nullptr || d < best)
            {
                nearest = b;
                best = d;
            }
        }
        if (nearest == nullptr || position < 0)
            return nullptr;
        const size_t end = size_t(position + 1) * kRowBytes;
        return nearest->bytes.size() >= end ? nearest->bytes.data() + end - kRowBytes : nullptr;
    }
};
