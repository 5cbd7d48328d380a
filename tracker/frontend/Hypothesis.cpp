/*
 * Starts a hypothesis from its parent's ages and later shrinks it, keeping ages (indexed by note
 * bit) and harmonic rows (indexed by a note's rank in the set) in step with the note mask.
 */
#include "tracker/frontend/Hypothesis.h"

#include <algorithm>
#include <cstring>

namespace
{
uint8_t OneHopOlder(uint8_t age)
{
    return uint8_t(std::min<int>(age, 254) + 1);
}
} // namespace

void Hypothesis::Init(Hypothesis& h, int32_t createdHop, uint64_t parentMask, uint64_t noteMask, double score,
                      const uint8_t* parentAges)
{
    h.createdHop = createdHop;
    h.parentMask = parentMask;
    h.noteMask = noteMask;
    h.score = score;
    std::memset(h.age, 0, sizeof(h.age));
    std::memset(h.harmonics, 0, sizeof(h.harmonics));
    if (parentAges == nullptr)
        return;

    // Doubling a one-note mask moves it up one bit, so a parent on bit 5 matches a child on bit 4
    // or 6. Bit 63 doubles to 0, which no one-note mask equals.
    const bool glide = NoteCount(parentMask) == 1 && NoteCount(noteMask) == 1
                       && (noteMask * 2 == parentMask || noteMask == parentMask * 2);
    if (glide)
    {
        const int from = __builtin_ctzll(parentMask);
        const int to = __builtin_ctzll(noteMask);
        h.age[to] = OneHopOlder(parentAges[from]);
        return;
    }
    for (int b = 0; b < kNoteSetBits; ++b)
        if ((noteMask >> b) & 1u)
            h.age[b] = OneHopOlder(parentAges[b]);
}

void Hypothesis::Narrow(uint64_t keep)
{
    // row counts the old notes and kept the survivors. Dropping the middle of three notes copies
    // row 2 to row 1, and the tail loop then zeroes row 2.
    int row = 0, kept = 0;
    for (int b = 0; b < kNoteSetBits && row < kHypothesisNotes; ++b)
    {
        if (((noteMask >> b) & 1u) == 0)
            continue;
        if ((keep >> b) & 1u)
        {
            if (kept != row)
                std::memcpy(harmonics[kept], harmonics[row], sizeof(harmonics[row]));
            ++kept;
        }
        ++row;
    }
    for (int r = kept; r < kHypothesisNotes; ++r)
        std::memset(harmonics[r], 0, sizeof(harmonics[r]));
    for (int b = 0; b < kNoteSetBits; ++b)
        if (((keep >> b) & 1u) == 0)
            age[b] = 0;
    noteMask &= keep;
}
