/*
 * Checks how Hypothesis::Init builds a child hypothesis from its parent's note set and ages. A
 * table covers single notes that stay, move by a semitone or jump; a second test covers chords,
 * where each note is judged by itself. Ages sit in slots counted from pitch 28, in step with the
 * bits of the note mask.
 */
#include "tracker/frontend/Hypothesis.h"

#include "tracker/frontend/SalienceRecord.h"

#include <gtest/gtest.h>

namespace
{
struct InitCase
{
    const char* name;
    int parentPitch;   // the parent's single note
    uint8_t parentAge; // its age
    int childPitch;
    bool withAges;
    uint8_t expectedAge; // the child's age of its note
};
} // namespace

TEST(HypothesisInit, CarriesAgesFromTheParent)
{
    // Ages saturate at 255 instead of wrapping to 0. Pitches 91 and 28 sit in slots 63 and 0, the
    // two ends of the mask, so a semitone shift that wrapped round would wrongly take the last
    // case for a glide.
    const InitCase cases[] = {
        {"kept note ages by one", 50, 7, 50, true, 8},
        {"one semitone up keeps the age", 50, 7, 51, true, 8},
        {"one semitone down keeps the age", 50, 7, 49, true, 8},
        {"two semitones start again", 50, 7, 52, true, 1},
        {"a kept note at 255 stays 255", 50, 255, 50, true, 255},
        {"a glide at 255 stays 255", 50, 255, 49, true, 255},
        {"254 becomes 255", 50, 254, 50, true, 255},
        {"no parent ages give 0", 50, 7, 50, false, 0},
        {"glide across the set's edge: new note", 91, 7, 28, true, 1},
    };
    for (const InitCase& c : cases)
    {
        uint8_t parentAges[kNoteSetBits] = {};
        parentAges[c.parentPitch - 28] = c.parentAge;
        Hypothesis h;
        // A stale value planted so that the zero expected below proves Init clears the harmonics.
        h.harmonics[3][4] = 9.0f;
        Hypothesis::Init(h, 17, NoteBit(c.parentPitch), NoteBit(c.childPitch), 2.5,
                         c.withAges ? parentAges : nullptr);
        EXPECT_EQ(h.age[c.childPitch - 28], c.expectedAge) << c.name;
        EXPECT_EQ(h.createdHop, 17);
        EXPECT_EQ(h.parentMask, NoteBit(c.parentPitch));
        EXPECT_EQ(h.noteMask, NoteBit(c.childPitch));
        EXPECT_EQ(h.score, 2.5);
        EXPECT_EQ(h.harmonics[3][4], 0.0f);
        for (int b = 0; b < kNoteSetBits; ++b)
        {
            if (b != c.childPitch - 28)
            {
                EXPECT_EQ(h.age[b], 0) << c.name << " bit " << b;
            }
        }
    }
}

TEST(HypothesisInit, ChordKeepsOldNotesAndStartsNewOnes)
{
    uint8_t parentAges[kNoteSetBits] = {};
    parentAges[40 - 28] = 4;
    parentAges[47 - 28] = 2;
    Hypothesis h;
    // The set loses 47, keeps 40 and gains 52 and 41: no glide rule for more than one note.
    Hypothesis::Init(h, 1, NoteBit(40) | NoteBit(47), NoteBit(40) | NoteBit(41) | NoteBit(52), 0.0, parentAges);
    EXPECT_EQ(h.age[40 - 28], 5);
    EXPECT_EQ(h.age[41 - 28], 1);
    EXPECT_EQ(h.age[52 - 28], 1);
    // A note that left the set must read 0, not its old age of 2.
    EXPECT_EQ(h.age[47 - 28], 0);
}
