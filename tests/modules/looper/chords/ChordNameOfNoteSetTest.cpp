// Names of note sets: the sets of the naming rules, guitar shapes on the standard tuning, the
// triad-only mode, and what the caller's root and quality bytes hold afterwards.
#include "modules/looper/chords/ChordNameOfNoteSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chord_name_of_note_set_test
{
constexpr int X = 255; // a string not played

NoteSet SetOf(const std::vector<int>& notes)
{
    NoteSet set = 0;
    for (int n : notes)
        set |= NoteSet(1) << (n - GuitarTuning::kFirstSetNote);
    return set;
}

std::string NameOf(NoteSet set, bool extended = true)
{
    uint8_t root = 99, quality = 99;
    const char* name = ChordNameOfNoteSet(set, extended, root, quality);
    return name != nullptr ? name : "none";
}

NoteSet ShapeNotes(const std::vector<int>& frets)
{
    std::vector<int> notes;
    for (int s = 0; s < 6; ++s)
        if (frets[size_t(s)] != X)
            notes.push_back(GuitarTuning::StandardNoteAt(s, frets[size_t(s)]));
    return SetOf(notes);
}
} // namespace chord_name_of_note_set_test

using namespace chord_name_of_note_set_test;

TEST(ChordNameOfNoteSet, NotesAreNamedByTheirBestScoringRoot)
{
    struct Case
    {
        std::vector<int> notes;
        const char* name;
    };
    const Case cases[] = {
        { { 48 }, "C" },
        { { 48, 52 }, "C" },              // no root scores: the lowest note, a major third above
        { { 52, 55 }, "Em" },             // the same with a minor third
        { { 48, 53 }, "F" },
        { { 48, 52, 55 }, "C" },
        { { 48, 51, 55 }, "Cm" },
        { { 48, 52, 55, 58 }, "C7" },
        { { 48, 52, 55, 59, 62 }, "Cmaj7" },
        { { 48, 52, 55, 58, 62 }, "C9" },
        { { 45, 48, 52, 55 }, "Am7" },
        { { 48, 52, 55, 57 }, "Am7" },
        { { 48, 52, 55, 57, 62 }, "C6-9" },
        { { 48, 55 }, "C" },
        { { 48, 55, 62 }, "Csus2" },
        { { 48, 55, 65 }, "Csus4" },
        { { 48, 51, 54 }, "Cdim" },
        { { 48, 51, 54, 57 }, "Cdim" },
        { { 48, 51, 54, 58 }, "Cm7b5" },  // Eb scores as much as m6 and loses to the lower root
        { { 47, 50, 53, 57 }, "Dm6" },    // D and B tie
        { { 48, 52, 56 }, "Caug" },
        { { 40, 44, 48 }, "Caug" },
        { { 40, 45, 50, 55, 59, 64 }, "Em7" },
        { { 48, 51, 55, 62 }, "Cm9" },
        { { 55, 60, 64 }, "C" },          // names leave the bass out
        { { 28, 91 }, "Em" },             // the ends of the set: E1 and G6
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameOf(SetOf(c.notes)), c.name) << c.name;
}

TEST(ChordNameOfNoteSet, GuitarShapesOnTheStandardTuning)
{
    struct Case
    {
        std::vector<int> frets;
        const char* name;
    };
    const Case cases[] = {
        { { X, 3, 2, 0, 1, 0 }, "C" },      { { X, 3, 5, 5, 4, 3 }, "Cm" },     { { X, 3, 2, 3, 1, 0 }, "C7" },
        { { X, 3, 2, 4, X, X }, "Cmaj7" },  { { X, 3, 1, 3, X, X }, "Cm7" },    { { X, 3, 4, 3, 4, X }, "Cm7b5" },
        { { X, 3, 3, 0, 1, 1 }, "Csus4" },  { { X, 3, 0, 0, 1, 3 }, "Csus2" },  { { 0, 3, 2, 0, 1, 0 }, "C" },
        { { 8, 10, X, X, X, X }, "C" },     { { X, 0, 2, 2, 1, 0 }, "Am" },     { { X, 0, 2, 0, 2, 0 }, "A7" },
        { { X, 3, 2, 0, 3, 0 }, "Cadd9" },  { { X, 3, 2, 3, 3, 3 }, "C9" },     { { X, 2, 3, 2, 3, X }, "Dm6" },
        { { 0, 3, 2, 1, 1, 0 }, "Caug" },   { { X, 0, 2, 2, 0, 0 }, "Esus4" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameOf(ShapeNotes(c.frets)), c.name) << c.name;
}

TEST(ChordNameOfNoteSet, WithoutTheExtendedFlagOnlyTriadsAreToldApart)
{
    EXPECT_EQ(NameOf(SetOf({ 45, 48, 52, 55 }), false), "Am");
    EXPECT_EQ(NameOf(SetOf({ 48, 52, 55, 59, 62 }), false), "Em");
    EXPECT_EQ(NameOf(SetOf({ 48, 51, 54 }), false), "Cm");
    EXPECT_EQ(NameOf(SetOf({ 48, 52, 55, 58 }), false), "C");
}

TEST(ChordNameOfNoteSet, RootAndQualityBytes)
{
    uint8_t root = 7, quality = 5;
    EXPECT_EQ(ChordNameOfNoteSet(0, true, root, quality), nullptr);
    EXPECT_EQ(root, 7);
    EXPECT_EQ(quality, 0);
    const char* name = ChordNameOfNoteSet(SetOf({ 49, 52, 56, 59 }), true, root, quality);
    EXPECT_STREQ(name, "C#m7");
    EXPECT_EQ(name, NoteSetChordNames[1][kNoteSetMinor7]);
    EXPECT_EQ(root, 1);
    EXPECT_EQ(quality, kNoteSetMinor7);
    ChordNameOfNoteSet(SetOf({ 40, 44, 48 }), true, root, quality);
    EXPECT_EQ(root, 0);
    EXPECT_EQ(quality, kNoteSetAug);
    EXPECT_STREQ(NoteSetChordNames[11][kNoteSetMinor7b5], "Bm7b5");
    EXPECT_STREQ(NoteSetChordNames[10][kNoteSet69], "A#6-9");
}
