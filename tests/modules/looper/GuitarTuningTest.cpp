/*
 * Pins the arithmetic of a tuning record that holds up to seven open notes and the number of
 * strings in use. Tests build a tuning, ask it for notes, frets, strings and playable chords, and
 * compare the answers with hand-computed note numbers. Sets of notes go in as bit masks made by a
 * helper, so chord checks and set-based building share one encoding. Several cases separate the
 * strings in use from the spare slots above them, which also hold values.
 */
#include "modules/looper/GuitarTuning.h"
#include "modules/looper/track/TrackNote.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace
{
// Bit 0 stands for note 28, so 40 becomes bit 12. A note below 28 would shift by a negative
// amount, which is undefined.
NoteSet Set(std::initializer_list<int> notes)
{
    NoteSet s = 0;
    for (int n : notes)
        s |= NoteSet(1) << (n - 28);
    return s;
}

TEST(GuitarTuning, StandardTuningPositions)
{
    const auto t = GuitarTuning::Standard();
    EXPECT_EQ(t.GetStringCount(), 6);
    // Slot 6 lies beyond the six strings in use but is still filled, a fourth (5) above 64.
    EXPECT_EQ(t.open[6], 69);
    EXPECT_EQ(t.NoteAt(0, 0), 40);
    EXPECT_EQ(t.NoteAt(5, 12), 76);
    EXPECT_EQ(t.FretOf(1, 52), 7);
    // 40 lies below open string 1 (45), and the negative fret is returned unclamped.
    EXPECT_EQ(t.FretOf(1, 40), -5);
    EXPECT_EQ(t.LowestNote(), 40);
    EXPECT_EQ(t.HighestNote(), 64);
    EXPECT_EQ(t.OpenRange(), 24);
    EXPECT_EQ(t.DefaultString(47), 1);
    EXPECT_EQ(t.DefaultFret(47), 2);
    // A note under the lowest string falls back to string 0, fret 0, not to an error value.
    EXPECT_EQ(t.DefaultString(39), 0);
    EXPECT_EQ(t.DefaultFret(39), 0);
    EXPECT_EQ(t.ToString(), "E A D G B E");
    EXPECT_EQ(GuitarTuning::StandardNoteAt(4, 3), 62);
    EXPECT_EQ(GuitarTuning::StandardNoteAt(6, 0), 0);
    EXPECT_EQ(GuitarTuning::StandardNoteAt(2, 255), 0);
    EXPECT_EQ(t.NoteAt(7, 0), 0); // strings beyond the record are refused
    EXPECT_EQ(t.NoteAt(-1, 0), 0);
}

// The offset is added by NoteAt and LowestNote, while OpenNoteSet, ToString and CanPlay keep using
// the stored open notes. With offset 250, 40 + 250 = 290 wraps to 34.
TEST(GuitarTuning, OffsetMovesTheNoteOperationsButNotTheRawNotes)
{
    auto t = GuitarTuning::Standard();
    t.SetOffset(2);
    EXPECT_EQ(t.NoteAt(0, 0), 42);
    EXPECT_EQ(t.LowestNote(), 42);
    EXPECT_EQ(t.OpenNoteSet(), Set({ 40, 45, 50, 55, 59, 64 }));
    EXPECT_EQ(t.ToString(), "E A D G B E");
    EXPECT_FALSE(t.CanPlay(Set({ 39 }))); // still compared with the raw lowest string
    EXPECT_TRUE(t.CanPlay(Set({ 40 })));
    t.SetOffset(250);
    EXPECT_EQ(t.NoteAt(0, 0), 34); // byte arithmetic wraps
}

TEST(GuitarTuning, CanPlayOnTheStandardTuning)
{
    const auto t = GuitarTuning::Standard();
    struct Case
    {
        std::initializer_list<int> notes;
        bool playable;
    };
    // 41 and 42 both fit string 0 alone, since string 1 starts at 45. 41, 46 and 47 have two
    // strings between them, as string 2 starts at 50. For the last pair, 52 sits at fret 12 at
    // most and 80 at fret 16 at least, four apart; 81 makes it five.
    const Case cases[] = {
        { {}, true },
        { { 40, 45, 50, 55, 59, 64 }, true },
        { { 38 }, false },
        { { 41, 42 }, false },
        { { 41, 46, 47 }, false },
        { { 40, 41, 42, 43, 44, 45, 46, 47 }, false },
        { { 52, 81 }, false },
        { { 52, 80 }, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(t.CanPlay(Set(c.notes)), c.playable) << "set of " << c.notes.size();
    EXPECT_TRUE(GuitarTuning().CanPlay(Set({ 60, 65 }))); // no strings: a span of 5 at most
    EXPECT_FALSE(GuitarTuning().CanPlay(Set({ 60, 66 })));
}

TEST(GuitarTuning, Builders)
{
    std::vector<int> list { 38 };
    const auto one = GuitarTuning::FromList(list);
    // FromList takes the caller's list by reference and leaves it empty, so a list cannot be
    // reused for a second tuning.
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(one.count, 1);
    // Slots after the given note continue in steps of 5, although the count stays 1.
    const uint8_t expected[] = { 38, 43, 48, 53, 58, 63, 68 };
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), one.open));
    std::vector<int> none;
    EXPECT_EQ(GuitarTuning::FromList(none), GuitarTuning::Standard());
    std::vector<int> long_list { 30, 31, 32, 33, 34, 35, 36, 37, 38 };
    EXPECT_EQ(GuitarTuning::FromList(long_list).count, 7);

    const auto bass = GuitarTuning::FourStrings(28, 33, 38, 43);
    // The spare slots after four strings rise by 4, 5 and 5: 43, 47, 52, 57.
    EXPECT_EQ(bass.open[4], 47);
    EXPECT_EQ(bass.open[5], 52);
    EXPECT_EQ(bass.open[6], 57);
    EXPECT_EQ(GuitarTuning::SixStrings(38, 45, 50, 55, 59, 64).open[6], 69);
    EXPECT_EQ(GuitarTuning::SevenStrings(35, 40, 45, 50, 55, 59, 64).LowestNote(), 35);

    const auto fromSet = GuitarTuning::FromNoteSet(Set({ 64, 40, 50 }));
    EXPECT_EQ(fromSet.count, 3);
    EXPECT_EQ(fromSet.open[0], 40);
    EXPECT_EQ(fromSet.open[2], 64);
    EXPECT_EQ(GuitarTuning::FromNoteSet(0).count, 0);
    const uint8_t bytes[] = { 36, 41 };
    EXPECT_EQ(GuitarTuning::FromBytes(2, bytes).NoteAt(1, 2), 43);

    auto t = GuitarTuning::Standard();
    EXPECT_EQ(t.Transposed(-2).LowestNote(), 38);
    EXPECT_EQ(t.Transposed(-2).open[6], 69); // only the count strings move
    // Shifted moves the spare slot too (69 to 70), unlike Transposed.
    EXPECT_EQ(GuitarTuning::Shifted(t, 1).open[6], 70);
    EXPECT_EQ(t.WithStringShifted(0, -2).ToString(), "D A D G B E");
    EXPECT_NE(t.WithStringShifted(0, -2), t);
    auto other = t;
    other.open[6] = 1; // beyond the count strings
    EXPECT_EQ(other, t);
    EXPECT_EQ(t.FindString(0, 55), 3);
    // The first argument is a fret: 57 - 2 = 55, the open note of string 3. A miss gives 0, the
    // same value as a match on string 0.
    EXPECT_EQ(t.FindString(2, 57), 3);
    EXPECT_EQ(t.FindString(0, 56), 0);
}

TEST(GuitarTuning, AddPositionsListsEveryStringThatReachesTheNote)
{
    std::vector<TrackNote> positions;
    GuitarTuning::Standard().AddPositions(64, positions);
    ASSERT_EQ(positions.size(), 5u);
    // String 0 would need fret 24 (64 - 40) and is not listed.
    const int expected[][2] = { { 1, 19 }, { 2, 14 }, { 3, 9 }, { 4, 5 }, { 5, 0 } };
    for (size_t i = 0; i < positions.size(); ++i)
    {
        EXPECT_EQ(positions[i].string, expected[i][0]);
        EXPECT_EQ(positions[i].fret, expected[i][1]);
        EXPECT_EQ(positions[i].velocity, 0);
        EXPECT_EQ(GuitarTuning::Standard().NoteOf(positions[i]), 64);
    }
}
}
