/*
 * A ring of positions: Add advances the index before writing, so it marks the newest entry and
 * Spread walks backwards from there.
 */
#include "ui/rack/FramePositionHistory.h"

#include <algorithm>

void FramePositionHistory::Add (int32_t position)
{
    index = (index + 1) % size;
    positions[(size_t) index] = position;
}

int32_t FramePositionHistory::Spread() const
{
    int32_t lowest = positions[(size_t) index], highest = lowest;
    for (int i = 1; i < watched; ++i)
    {
        // Adding the size avoids a negative index: 5 - 10 becomes 115.
        const int32_t p = positions[(size_t) ((index - i + size) % size)];
        lowest = std::min (lowest, p);
        highest = std::max (highest, p);
    }
    return highest - lowest;
}
