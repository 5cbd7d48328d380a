// One grip per onset group near a hand position: which candidate each group takes and how the
// run is rated.
#include "modules/looper/chords/HandPositionChoice.h"
#include "support/GripText.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

namespace hand_position_choice_test
{
constexpr uint8_t x = Grip::kNotPlayed;

Grip G(int a, int b, int c, int d, int e, int f) { return grip_text::MakeGrip({ a, b, c, d, e, f }); }

struct Groups
{
    std::vector<std::vector<Grip>> candidates;
    std::vector<int> pinned;
    ChordChooserGroups View() const { return { candidates.data(), pinned.data(), int(candidates.size()) }; }
};
} // namespace hand_position_choice_test

using namespace hand_position_choice_test;

TEST(HandPositionChoice, TheGripNearestTheTargetWithoutReachingBelowItWins)
{
    const Groups one { { { G(x, 3, 5, 5, 5, 3), G(8, 10, 10, 9, 8, 8) } }, { -1 } };
    int chosen = -1;
    const auto result = ChooseGripsForHandPosition(one.View(), 0, 1, 5.0f, &chosen);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(result.lowestFret, 8);
    EXPECT_NEAR(result.cost, (0.2f + 6.0f) * (53.0f / 6.0f - 5.0f), 1e-4f);
    EXPECT_NEAR(result.cost, 23.77f, 0.01f);
}

TEST(HandPositionChoice, TiesPinsAndSharedPositions)
{
    struct Case
    {
        const char* what;
        Groups groups;
        int first, end;
        float target;
        std::vector<int> chosen;
        int lowestFret;
        float cost;
    };
    const Case cases[] = {
        // Both average fret 4 away from 0: the earlier stays; one position played.
        { "tie", { { { G(x, x, 4, x, x, x), G(x, x, x, 4, x, x) } }, { -1 } }, 0, 1, 0.0f, { 0 }, 4, 1.0f * 4.0f },
        // Open strings only: no fretted mean, the distance is the target itself.
        { "open", { { { G(0, x, x, x, x, 0) } }, { -1 } }, 0, 1, 3.0f, { 0 }, 0, 2.0f * 3.0f },
        // The pinned grip is taken even though the first is far better.
        { "pin", { { { G(x, 5, x, x, x, x), G(x, x, 9, x, x, x) } }, { 1 } }, 0, 1, 5.0f, { 1 }, 9, 1.0f * 4.0f },
        // Both groups play string 2 at fret 7: one pair; 5 and 7 give n 3, |5 - 7| 2.
        { "shared",
          { { { G(x, x, 7, x, x, x) }, { G(x, x, 7, x, x, x) }, { G(x, 5, 7, x, x, 0) } }, { -1, -1, -1 } },
          0, 3, 7.0f, { 0, 0, 0 }, 5, (0.2f + 3.0f) * (0.0f + 0.0f + 1000.0f + 1.0f) },
        { "later groups", { { { G(x, 9, x, x, x, x) }, { G(x, x, 6, x, x, x) } }, { -1, -1 } }, 1, 2, 6.0f, { 0 }, 6,
          1.0f * 0.0f },
    };
    for (const Case& c : cases)
    {
        std::vector<int> chosen(c.chosen.size(), -1);
        const auto result = ChooseGripsForHandPosition(c.groups.View(), c.first, c.end, c.target, chosen.data());
        EXPECT_EQ(chosen, c.chosen) << c.what;
        EXPECT_EQ(result.lowestFret, c.lowestFret) << c.what;
        EXPECT_FLOAT_EQ(result.cost, c.cost) << c.what;
    }
}

TEST(HandPositionChoice, RunsWithoutAChoiceCostTheLargestFloat)
{
    const Groups groups { { { G(x, 2, x, x, x, x) }, {}, { G(x, x, 3, x, x, x) } }, { -1, -1, 5 } };
    int chosen[3] = { 7, 7, 7 };
    const auto none = ChooseGripsForHandPosition(groups.View(), 4, 4, 1.0f, chosen);
    EXPECT_EQ(none.lowestFret, 0);
    EXPECT_EQ(none.cost, 0.0f);
    EXPECT_EQ(chosen[0], 7);
    EXPECT_EQ(ChooseGripsForHandPosition(groups.View(), 1, 2, 1.0f, chosen).cost, FLT_MAX); // an empty list
    EXPECT_EQ(chosen[0], 0);
    EXPECT_EQ(ChooseGripsForHandPosition(groups.View(), 2, 3, 1.0f, chosen).cost, FLT_MAX); // a pin past it
    EXPECT_EQ(ChooseGripsForHandPosition(groups.View(), 0, 1, 1.0f, chosen).cost, 1.0f);
    EXPECT_EQ(ChooseGripsForHandPosition(groups.View(), 2, 5, 1.0f, chosen).cost, FLT_MAX); // past the groups
    EXPECT_EQ(ChooseGripsForHandPosition(groups.View(), -3, 1, 1.0f, nullptr).cost, FLT_MAX);
}
