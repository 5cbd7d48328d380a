// The one-hand test: which notes a grid takes, how its window moves, which finger assignments
// it lists, and how far the hand moves between grips.
#include "modules/looper/livetrack/FingerGrid.h"
#include "modules/looper/livetrack/GripDistance.h"
#include "support/GripText.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace finger_grid_test
{
constexpr int x = 255;

// Places (string, fret) pairs in turn with TryPlace; how many it took before the first refusal.
int PlaceAll(FingerGrid& grid, const std::vector<std::pair<int, int>>& notes)
{
    int placed = 0;
    for (const auto& [string, fret] : notes)
    {
        if (!grid.TryPlace(string, fret))
            break;
        ++placed;
    }
    return placed;
}

std::vector<std::pair<int, int>> GripNotes(const std::vector<int>& frets)
{
    std::vector<std::pair<int, int>> notes;
    for (int s = 0; s < int(frets.size()); ++s)
        if (frets[size_t(s)] != x)
            notes.push_back({ s, frets[size_t(s)] });
    return notes;
}

// The fingers of an assignment string by string: '-' unplayed, 'o' open, '1'..'4' the finger.
std::string Fingers(const FingerGrid& g)
{
    std::string out;
    for (int s = 0; s < FingerGrid::kStrings; ++s)
    {
        char c = '-';
        for (int col = 0; col < FingerGrid::kColumns; ++col)
            if (g.InUse(s, col))
                c = col == 0 ? 'o' : g.cells[s][col] <= 4 ? char('0' + g.cells[s][col]) : '?';
        out += c;
    }
    return out;
}

Grip G(const std::vector<int>& f) { return grip_text::MakeGrip({ f[0], f[1], f[2], f[3], f[4], f[5] }); }
} // namespace finger_grid_test

using namespace finger_grid_test;

TEST(FingerGrid, TakesNotesWithinFourFretsOnePerString)
{
    struct Case
    {
        std::vector<std::pair<int, int>> notes;
        int placed;
    };
    const Case cases[] = {
        { { { 0, 5 }, { 1, 8 } }, 2 },
        { { { 0, 5 }, { 1, 9 } }, 1 },
        { { { 0, 5 }, { 1, 3 } }, 2 },
        { { { 0, 5 }, { 1, 1 } }, 1 },
        { { { 2, 0 }, { 2, 3 } }, 1 },  // open, then fretted on the same string
        { { { 2, 3 }, { 2, 0 } }, 1 },  // and the other way round
        { { { 2, 3 }, { 2, 4 } }, 1 },
        { { { 2, 3 }, { 2, 3 } }, 2 },  // the same note again
        { { { 6, 1 } }, 0 },
        { { { 255, 1 } }, 0 },
        { { { -1, 1 } }, 0 },
        { { { 1, 200 } }, 0 },
        { { { 1, 25 } }, 0 },
        { { { 1, 24 }, { 2, 21 } }, 2 },
        // Five fretted notes on five strings: four fingers hold them only with a barre.
        { GripNotes({ 2, 1, 2, 3, 4, x }), 4 },
        { GripNotes({ 1, 1, 2, 3, 4, x }), 5 },
        { GripNotes({ 1, 2, 3, 4, 4, x }), 5 },
        { GripNotes({ 1, 3, 3, 2, 1, 1 }), 6 },
        { GripNotes({ x, 3, 2, 0, 1, 0 }), 5 },
    };
    for (const Case& c : cases)
    {
        FingerGrid grid;
        EXPECT_EQ(PlaceAll(grid, c.notes), c.placed) << c.notes.size() << " notes from string " << c.notes[0].first
                                                     << " fret " << c.notes[0].second;
    }
}

TEST(FingerGrid, ANoteBelowTheWindowMovesItDown)
{
    FingerGrid grid;
    ASSERT_TRUE(grid.Place(0, 5));
    ASSERT_TRUE(grid.Place(1, 3));
    EXPECT_EQ(grid.baseFret, 3);
    EXPECT_EQ(grid.cells[0][3], FingerGrid::kPressed);
    EXPECT_EQ(grid.cells[1][1], FingerGrid::kPressed);
    EXPECT_EQ(grid.cells[0][1], FingerGrid::kEmpty);
    EXPECT_EQ(grid.LowestColumn(false), 1);
    EXPECT_EQ(grid.HighestColumn(false), 3);

    // A window that cannot move refuses, leaving the grid as it was.
    FingerGrid full = grid;
    ASSERT_TRUE(full.Place(2, 6));
    const FingerGrid before = full;
    EXPECT_FALSE(full.Shift(1));
    EXPECT_FALSE(full.Shift(-1));
    EXPECT_EQ(std::vector<uint8_t>(&before.cells[0][0], &before.cells[0][0] + 30),
              std::vector<uint8_t>(&full.cells[0][0], &full.cells[0][0] + 30));
    EXPECT_EQ(full.baseFret, 3);
    EXPECT_TRUE(full.Shift(0));
    // Up by one: the empty bottom column falls out.
    FingerGrid up;
    ASSERT_TRUE(up.Place(0, 5));
    ASSERT_TRUE(up.Place(1, 3));
    EXPECT_FALSE(up.Shift(-1));
    ASSERT_TRUE(up.Shift(1));
    EXPECT_EQ(up.baseFret, 2);
    EXPECT_EQ(up.cells[1][2], FingerGrid::kPressed);
    EXPECT_EQ(up.cells[0][4], FingerGrid::kPressed);
    EXPECT_FALSE(FingerGrid().Shift(3)); // no fret below the first
}

TEST(FingerGrid, ColumnsInUseWithAndWithoutOpenStrings)
{
    FingerGrid grid;
    EXPECT_EQ(grid.LowestColumn(true), -1);
    EXPECT_EQ(grid.HighestColumn(true), -1);
    ASSERT_TRUE(grid.Place(3, 0));
    EXPECT_EQ(grid.LowestColumn(true), 0);
    EXPECT_EQ(grid.LowestColumn(false), -1);
    EXPECT_EQ(grid.HighestColumn(true), 0);
    EXPECT_EQ(grid.HighestColumn(false), -1);
    ASSERT_TRUE(grid.Place(1, 7));
    ASSERT_TRUE(grid.Place(2, 9));
    EXPECT_EQ(grid.LowestColumn(true), 0);
    EXPECT_EQ(grid.LowestColumn(false), 1);
    EXPECT_EQ(grid.HighestColumn(true), 3);
}

TEST(FingerGrid, ABarreNeedsTwoNotesAndNothingBelowItOnItsStrings)
{
    struct Case
    {
        std::vector<int> frets;
        int column;
        bool accepted;
        int first, last, count;
    };
    const Case cases[] = {
        { { 1, 3, 3, 2, 1, 1 }, 1, true, 0, 5, 3 },
        { { 1, 3, 3, 2, 1, 1 }, 3, false, 1, 2, 2 },  // column 1 holds notes on strings 1 up
        { { x, 3, 2, 0, 1, 0 }, 1, false, 4, 4, 1 },  // one note
        { { x, 3, 2, 0, 1, 0 }, 0, true, 3, 5, 2 },   // open strings always lie in one line
        { { 3, 2, 2, 2, x, x }, 1, true, 1, 3, 3 },
        { { 1, 2, 3, 4, 4, x }, 4, true, 3, 4, 2 },   // the lower notes all lie below string 3
        { { 1, 1, 1, 1, 1, 1 }, 7, false, -1, -1, 0 },
    };
    for (const Case& c : cases)
    {
        FingerGrid grid;
        for (const auto& [s, f] : GripNotes(c.frets))
            ASSERT_TRUE(grid.Place(s, f));
        int first = 0, last = 0, count = 0;
        EXPECT_EQ(grid.BarreSpan(c.column, first, last, count), c.accepted) << c.column;
        EXPECT_EQ(std::vector<int>({ first, last, count }), std::vector<int>({ c.first, c.last, c.count }))
            << c.column;
    }
}

TEST(FingerGrid, FingerAssignmentsOfAFullBarreAndOfAnOpenShape)
{
    FingerGrid barre;
    for (const auto& [s, f] : GripNotes({ 1, 3, 3, 2, 1, 1 }))
        ASSERT_TRUE(barre.TryPlace(s, f));
    std::vector<FingerGrid> first;
    barre.AssignFingers(first, true);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(Fingers(first[0]), "134211");
    EXPECT_EQ(first[0].barreColumn, 1);
    EXPECT_EQ(first[0].barreFinger, 1);
    EXPECT_EQ(first[0].baseFret, 1);

    // Every assignment, alternatives included: still one barre, the others start later.
    std::vector<FingerGrid> all;
    barre.AssignFingers(all, false);
    std::vector<std::string> fingers;
    for (const FingerGrid& g : all)
        fingers.push_back(Fingers(g));
    EXPECT_EQ(fingers, std::vector<std::string>({ "134211" }));

    // The open C: fingers 1, 2, 3 from the lowest fret up, or 2, 3, 4.
    FingerGrid c;
    for (const auto& [s, f] : GripNotes({ x, 3, 2, 0, 1, 0 }))
        ASSERT_TRUE(c.TryPlace(s, f));
    std::vector<FingerGrid> cs;
    c.AssignFingers(cs, false);
    fingers.clear();
    for (const FingerGrid& g : cs)
        fingers.push_back(Fingers(g));
    EXPECT_EQ(fingers, std::vector<std::string>({ "-32o1o", "-43o2o" }));
    std::vector<FingerGrid> firstC;
    c.AssignFingers(firstC, true);
    ASSERT_EQ(firstC.size(), 1u);
    EXPECT_EQ(Fingers(firstC[0]), "-32o1o");
}

TEST(FingerGrid, TwoNotesInOneColumnAlsoTakeTwoFingers)
{
    FingerGrid grid;
    for (const auto& [s, f] : GripNotes({ x, x, 2, 2, x, x }))
        ASSERT_TRUE(grid.TryPlace(s, f));
    std::vector<FingerGrid> all;
    grid.AssignFingers(all, false);
    // Each start gives a barre or two fingers side by side; a free finger over the empty columns
    // above gives the same fingers again.
    std::set<std::string> fingers;
    for (const FingerGrid& g : all)
        fingers.insert(Fingers(g) + (g.barreColumn != 0 ? " barre" : ""));
    EXPECT_EQ(fingers, std::set<std::string>({ "--12--", "--11-- barre", "--23--", "--22-- barre", "--34--",
                                               "--33-- barre", "--44-- barre" }));
}

TEST(FingerGrid, GripDistanceStandsUnplayedStringsAtTheGripsMeanFret)
{
    struct Case
    {
        std::vector<int> a, b;
        float distance;
    };
    const Case cases[] = {
        { { 0, 2, 2, 1, 0, 0 }, { x, x, x, x, x, x }, 9.0f },
        { { 0, 2, 2, 1, 0, 0 }, { 0, 2, 2, 1, 0, 0 }, 0.0f },
        { { x, x, x, x, x, x }, { x, x, x, x, x, x }, 0.0f },
        { { x, 0, 2, 2, 1, 0 }, { 3, 2, 0, 0, 0, 3 }, 26.0f },
        { { 5, x, 2, 2, 1, 0 }, { 3, 2, 0, 0, 0, 3 }, 22.0f },
        { { 8, x, x, x, x, x }, { x, x, x, x, x, 3 }, 6.0f * 25.0f },
    };
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(GripDistance(G(c.a), G(c.b)), c.distance);
        EXPECT_FLOAT_EQ(GripDistance(G(c.b), G(c.a)), c.distance);
    }
}
