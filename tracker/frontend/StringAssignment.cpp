/*
 * Spreads notes over guitar strings at the least total squared fret distance by trying every
 * order-keeping placement. AssignStrings runs the recursive Search, then writes each note at its
 * chosen string and returns the cost; unused strings hold -1, and notes beyond the string count
 * are ignored.
 */
#include "tracker/frontend/StringAssignment.h"

#include <limits>

namespace
{
constexpr int32_t kOpenNotes[kGuitarStrings] = {40, 45, 50, 55, 59, 64};

int32_t PlacementCost(int32_t note, int string)
{
    const int32_t open = kOpenNotes[string];
    // A note below the open string costs 6 frets extra: 38 on string 40 gives -8, so 64 instead of
    // 4.
    const int32_t fret = note >= open ? note - open : note - open - 6;
    return fret * fret;
}

struct Search
{
    const int32_t* notes;
    int count;
    int chosen[kGuitarStrings] = {};
    int best[kGuitarStrings] = {};
    float bestCost = std::numeric_limits<float>::max();

    // Note i goes on a string above the previous note's, highest first, so that of equal
    // placements the one tried first (highest strings) is kept.
    void Place(int i, int lowestString, int32_t costSoFar)
    {
        if (i == count)
        {
            if (float(costSoFar) < bestCost)
            {
                bestCost = float(costSoFar);
                for (int k = 0; k < count; ++k)
                    best[k] = chosen[k];
            }
            return;
        }
        // Leaves a string for each note still to come: with six strings and three notes, the first
        // goes no higher than index 3.
        const int highestString = kGuitarStrings - (count - i);
        for (int s = highestString; s >= lowestString; --s)
        {
            chosen[i] = s;
            Place(i + 1, s + 1, costSoFar + PlacementCost(notes[i], s));
        }
    }
};
} // namespace

float AssignStrings(const int32_t* notes, int count, int32_t* strings)
{
    for (int s = 0; s < kGuitarStrings; ++s)
        strings[s] = -1;
    if (count <= 0)
        return 0.0f;
    Search search{notes, count < kGuitarStrings ? count : kGuitarStrings};
    search.Place(0, 0, 0);
    for (int i = 0; i < search.count; ++i)
        strings[search.best[i]] = notes[i];
    return search.bestCost;
}
