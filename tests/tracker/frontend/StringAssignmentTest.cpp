/*
 * Runs a table of note lists through AssignStrings and compares the six string slots and the cost
 * exactly; -1 marks a slot without a note.
 */
#include "tracker/frontend/StringAssignment.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

TEST(StringAssignment, PlacesNotesAtLeastCost)
{
    struct Case
    {
        std::vector<int32_t> notes;
        std::array<int32_t, 6> strings;
        float cost;
    };
    // The costs match squared distances above 40, 45, 50, 55, 59 and 64: 64 on slot 4 and 65 on
    // slot 5 give 25 + 1 = 26.
    const Case cases[] = {
        {{}, {-1, -1, -1, -1, -1, -1}, 0.0f},
        {{64}, {-1, -1, -1, -1, -1, 64}, 0.0f},
        {{57}, {-1, -1, -1, 57, -1, -1}, 4.0f},
        {{39}, {39, -1, -1, -1, -1, -1}, 49.0f},
        {{52, 64}, {-1, -1, 52, -1, -1, 64}, 4.0f},
        {{64, 65}, {-1, -1, -1, -1, 64, 65}, 26.0f},
        {{40, 45, 50, 55, 59, 64}, {40, 45, 50, 55, 59, 64}, 0.0f},
        {{40, 45, 50, 55, 59, 64, 69}, {40, 45, 50, 55, 59, 64}, 0.0f},
        // Equal costs keep the placement tried first: the highest strings.
        {{45}, {-1, 45, -1, -1, -1, -1}, 0.0f},
        {{41, 46, 51, 56, 60, 65}, {41, 46, 51, 56, 60, 65}, 6.0f},
    };
    for (const Case& c : cases)
    {
        std::array<int32_t, 6> strings{};
        // No expected slot is 7, so one left unwritten fails the comparison.
        strings.fill(7);
        const float cost = AssignStrings(c.notes.data(), int(c.notes.size()), strings.data());
        EXPECT_EQ(strings, c.strings) << c.notes.size() << " notes from " << (c.notes.empty() ? 0 : c.notes[0]);
        EXPECT_EQ(cost, c.cost);
    }
}
