/*
 * Steps the sequencer module through song positions and compares the notes in its frames with
 * notes worked out by hand. A grid is a list of cells, each holding pattern, row, step and value;
 * Use loads it, and Sixteenth or Frame then moves the position in sixteenths or in quarter notes.
 * The order of the steps matters, because a cell starts a note only if it differs from the cell
 * one step before. Note numbers tell what sounds, while voice ids tell whether a note was held or
 * started again.
 */
#include "GridModuleRig.h"

#include "modules/notes/SequencerModule.h"

#include <gtest/gtest.h>

using namespace grid_tests;

namespace
{
struct SequencerFixture : GridFixture<SequencerModule>
{
    // The notes of one frame in sixteenth k, with their strikes.
    std::vector<std::pair<int, int>> Played(int k)
    {
        std::vector<std::pair<int, int>> out;
        const VoderirFrame* f = Sixteenth(k);
        // The cast to int cuts the fraction of the strike, so cells of 1, 2 and 3 compare as 42,
        // 84 and 127.
        for (int i = 0; i < f->voices.LiveCount(); ++i)
            out.push_back({ f->voices.voices[i].note, int(f->voices.voices[i].strike) });
        return out;
    }
};
using Struck = std::vector<std::pair<int, int>>;
}

TEST_F(SequencerFixture, RowsAreScaleChromaticOrDrumNotes)
{
    struct Case
    {
        int root, mode, row, note;
    };
    // Major and minor have seven rows to the octave and start at 36 plus the root: row 9 with root
    // 2 in minor is 36 + 2 + 12 + 3 = 53. Chromatic has 48 plus the root at row 7, so row 14 with
    // root 11 is 48 + 11 + 7 = 66. The drum map ignores the root: row 0 is 35 for roots 0 and 9.
    const Case cases[] = {
        { 0, SequencerModule::major, 0, 36 },      { 0, SequencerModule::major, 7, 48 },
        { 0, SequencerModule::major, 14, 60 },     { 0, SequencerModule::major, 3, 41 },
        { 0, SequencerModule::minor, 2, 39 },      { 2, SequencerModule::minor, 9, 53 },
        { 11, SequencerModule::chromatic, 14, 66 }, { 11, SequencerModule::chromatic, 7, 59 },
        { 0, SequencerModule::drumMap, 0, 35 },    { 9, SequencerModule::drumMap, 0, 35 },
        { 9, SequencerModule::drumMap, 14, 55 },   { 5, SequencerModule::drumMap, 8, 42 },
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(SequencerModule::NoteOfRow(c.row, c.root, c.mode), c.note) << c.root << " " << c.mode << " " << c.row;
        Use(GridText<15>({ { 0, c.row, 0, 1 } }));
        module->GetPitchSelector().DoAction(c.root);
        module->GetModeSelector().DoAction(c.mode);
        EXPECT_EQ(Played(0), (Struck { { c.note, 42 } })) << "played";
    }
}

TEST_F(SequencerFixture, RunsOfEqualCellsHoldOneNoteAndAChangeOfValueRestartsIt)
{
    Use(GridText<15>({ { 0, 7, 0, 1 }, { 0, 7, 1, 1 }, { 0, 0, 4, 1 }, { 0, 0, 5, 2 }, { 0, 14, 8, 3 } }));
    EXPECT_EQ(Played(0), (Struck { { 48, 42 } }));
    const auto first = Ids(module->StateFrame());
    EXPECT_EQ(Played(1), (Struck { { 48, 42 } }));
    EXPECT_EQ(Ids(module->StateFrame()), first) << "two sixteenths, one note";
    EXPECT_TRUE(Played(2).empty());
    EXPECT_EQ(Played(4), (Struck { { 36, 42 } }));
    const auto before = Ids(module->StateFrame());
    EXPECT_EQ(Played(5), (Struck { { 36, 84 } }));
    EXPECT_NE(Ids(module->StateFrame()), before) << "1 then 2: a second note";
    EXPECT_TRUE(Played(6).empty());
    EXPECT_EQ(Played(8), (Struck { { 60, 127 } })) << "a cell of 3 from a state text";

    // A note keeps its row's pitch and takes its strike as level, brightness level / 127.
    const VoderirFrame::Voice& v = module->StateFrame().voices.voices[0];
    EXPECT_FLOAT_EQ(v.Pitch(), 60.0f);
    EXPECT_FLOAT_EQ(v.Level(), 127.0f);
    EXPECT_FLOAT_EQ(v.Brightness(), 1.0f);
    EXPECT_EQ(v.age, 1);
}

TEST_F(SequencerFixture, StoppedOrSwitchedOffTheInputPassesAndNoNoteIsLeft)
{
    Use(GridText<15>({ { 0, 7, 0, 1 }, { 0, 7, 1, 1 }, { 0, 7, 2, 1 } }));
    source.Start(900, 64.0f);
    const VoderirFrame* playing = Sixteenth(0);
    EXPECT_EQ(Notes(*playing), (std::vector<int> { 48 }));
    // Equal addresses show that the input frame itself comes back, not a copy with the same notes.
    EXPECT_EQ(Sixteenth(1, false), &source.frame);
    EXPECT_EQ(module->StateFrame().voices.LiveCount(), 0);
    EXPECT_EQ(Notes(*Sixteenth(1, false)), (std::vector<int> { 64 }));
    // Starting again inside the run: the cell equals the one before, so no note starts.
    EXPECT_TRUE(Notes(*Sixteenth(2)).empty());

    host.Set(SequencerModule::kSwitch, 0.0);
    // Position 16 is step 0 after an empty step 15, where a playing sequencer would start a note,
    // so silence here comes from the switch.
    EXPECT_EQ(Sixteenth(16), &source.frame);
    EXPECT_EQ(module->StateFrame().voices.LiveCount(), 0);
    EXPECT_TRUE(module->IsSwitchedOff());
}

TEST_F(SequencerFixture, ABarWithANewPatternComparesItsStepZeroWithItsOwnStepFifteen)
{
    Use(GridText<15>({ { 0, 7, 15, 1 }, { 1, 7, 0, 1 } }));
    EXPECT_EQ(Notes(*Sixteenth(15)), (std::vector<int> { 48 }));
    const auto held = Ids(module->StateFrame());
    host.Set(SequencerModule::kPattern, 1.0 / 3.0);
    // The note number is 48 in both patterns, so only the id can show that a new note began.
    EXPECT_EQ(Notes(*Sixteenth(16)), (std::vector<int> { 48 }));
    EXPECT_NE(Ids(module->StateFrame()), held) << "pattern 1's step 15 is empty: its step 0 starts a note";
    EXPECT_EQ(module->CurrentPattern(), 1);
}

TEST_F(SequencerFixture, ALoopBackToTheStartRestartsAtStepZeroInThatFrame)
{
    Use(GridText<15>({ { 0, 7, 0, 1 }, { 0, 0, 15, 1 }, { 1, 14, 0, 1 } }));
    for (int k = 0; k < 64; ++k)
        Sixteenth(k);
    // 15.9 quarter notes are 63.6 sixteenths, which is still step 15 of the fourth bar, where row
    // 0 gives 36.
    EXPECT_EQ(Notes(*Frame(15.9)), (std::vector<int> { 36 }));
    host.Set(SequencerModule::kPattern, 1.0 / 3.0);
    EXPECT_EQ(Notes(*Frame(0.0)), (std::vector<int> { 60 })) << "the host loops from 16 quarter notes to 0";
    EXPECT_EQ(module->CurrentPattern(), 1) << "the loop's first sixteenth is a bar start";
}

TEST_F(SequencerFixture, ARootOrModeChangeEndsTheSoundingNotesAtOnce)
{
    Use(GridText<15>({ { 0, 7, 0, 1 }, { 0, 7, 1, 1 } }));
    EXPECT_EQ(Notes(*Sixteenth(0)), (std::vector<int> { 48 }));
    module->GetPitchSelector().DoAction(2);
    // 0.05 quarter notes is a fifth of a sixteenth, so the position is still in step 0 and no step
    // change can have ended the note.
    EXPECT_TRUE(Notes(*Frame(0.05)).empty()) << "the note of the old root ends; the run starts no new one";
}
