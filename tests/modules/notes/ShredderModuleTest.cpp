/*
 * Checks how held input notes are moved by the rows of a grid, together with the two helpers this
 * rests on: the choice of a scale for a note and the update of held voices from the newest input.
 * The module tests start notes in source, step the position and read the output frame. Row 7
 * leaves a note where it is, and each row above or below moves it one step in the scale chosen for
 * that note. The held frame and the output are separate: the first follows the input's ids, the
 * second gets a new id when the transposition changes.
 */
#include "GridModuleRig.h"

#include "modules/notes/ChooseChordScale.h"
#include "modules/notes/FollowVoicesById.h"
#include "modules/notes/ShredderModule.h"

#include <gtest/gtest.h>

using namespace grid_tests;

namespace
{
struct ShredderFixture : GridFixture<ShredderModule>
{
    // The default grid test never calls Use, so the switch has to be on from here.
    ShredderFixture() { host.Set(ShredderModule::kSwitch, 1.0); }
};

// A grid whose step k of pattern 0 holds only the given row (-1: an empty column).
std::string Steps(const std::vector<int>& rows)
{
    std::vector<Cell> cells;
    // An empty column adds no cell but keeps its place in time: { 14, -1, 9, 9 } gives cells at
    // steps 0, 2 and 3.
    for (size_t k = 0; k < rows.size(); ++k)
        if (rows[k] >= 0)
            cells.push_back({ 0, rows[k], int(k), 1 });
    return GridText<15>(cells);
}
}

TEST(ChooseChordScale, ScoresWeighTheKeysPitchClassesByTheirNearnessToTheNote)
{
    struct Case
    {
        int n, root, mode;
        int major, minor, third;
        int kind;
    };
    // The numbers fit a weight of 12 - k for a key note k semitones above the scored note, summed
    // over the steps that the candidate scale shares with the key. For C in C major, major shares
    // all seven: 12 + 10 + 8 + 7 + 5 + 3 + 1 = 46. Minor shares 0, 2, 5 and 7: 12 + 10 + 7 + 5 =
    // 34.
    const Case cases[] = {
        { 60, 0, 0, 46, 34, 33, notes::ChordScale::major },
        { 64, 0, 0, 24, 39, 28, notes::ChordScale::minor },
        { 71, 0, 0, 19, 34, 34, notes::ChordScale::minor }, // a tie of minor and third: minor
        { 57, 0, 1, 8, 22, 23, notes::ChordScale::third },  // A in C minor: A is outside the key
        { -3, 9, 0, 46, 34, 33, notes::ChordScale::major }, // a negative note keeps its pitch class
    };
    for (const Case& c : cases)
    {
        int scores[3];
        notes::ChordScaleScores(c.n, c.root, notes::KeyScaleOfMode(c.mode), scores);
        EXPECT_EQ(scores[0], c.major) << c.n;
        EXPECT_EQ(scores[1], c.minor) << c.n;
        EXPECT_EQ(scores[2], c.third) << c.n;
        EXPECT_EQ(ChooseChordScale(c.n, c.root, notes::KeyScaleOfMode(c.mode)).kind, c.kind) << c.n;
    }
    const notes::ChordScale s = ChooseChordScale(64, 0, notes::majorScale);
    EXPECT_EQ(std::vector<int>(s.steps, s.steps + 7), (std::vector<int> { 0, 2, 3, 5, 7, 8, 10 }));
}

TEST(FollowVoicesById, KeptVoicesTakeTheInputsNewestValuesAndVanishedOnesGo)
{
    VoderirFrame state, input;
    for (int id : { 1, 2, 3 })
        state.voices.AddVoice(VoderirFrame::Voice(id, 60 + id, 50.0f, float(60 + id), false, 0));
    VoderirFrame::Voice three(3, 70, 100.0f, 70.4f, false, 0);
    // A level of 0 in the input checks the lower bound: the kept voice has to end up at 1.
    three.SetLevel(0.0f);
    three.SetBrightness(0.7f);
    three.harmonics[2].amplitude = 0.25f;
    input.voices.AddVoice(VoderirFrame::Voice(1, 61, 100.0f, 61.2f, false, 0));
    input.voices.AddVoice(three);
    input.durationInMs = 2.9f;
    FollowVoicesById(state, input);
    ASSERT_EQ(Ids(state), (std::vector<int> { 1, 3 }));
    const VoderirFrame::Voice& v = state.voices.voices[1];
    EXPECT_FLOAT_EQ(v.Pitch(), 70.4f);
    EXPECT_FLOAT_EQ(v.Level(), 1.0f) << "a level of at least 1";
    EXPECT_FLOAT_EQ(v.Brightness(), 0.7f);
    EXPECT_FLOAT_EQ(v.harmonics[2].amplitude, 0.25f);
    EXPECT_FLOAT_EQ(v.strike, 50.0f) << "the strike stays the state voice's";
    EXPECT_EQ(v.note, 63) << "and so does its note";
    EXPECT_EQ(v.age, 2);

    input.voices.Clear();
    FollowVoicesById(state, input);
    EXPECT_EQ(state.voices.LiveCount(), 0);
}

TEST_F(ShredderFixture, TheDefaultGridPassesTheNotesRoundedToWholeSemitones)
{
    source.Start(500, 60.3f);
    source.Start(501, 63.6f);
    EXPECT_EQ(Notes(*Sixteenth(0)), (std::vector<int> { 60, 64 }));
    const VoderirFrame* f = Sixteenth(1);
    EXPECT_FLOAT_EQ(f->voices.voices[0].Pitch(), 60.0f);
    EXPECT_EQ(f, &module->OutputFrame());
}

TEST_F(ShredderFixture, EachStepMovesTheHeldNotesWithinTheScaleThatFitsThem)
{
    struct Case
    {
        int row;
        float held;
        int sounds;
    };
    // The row minus 7 is the number of scale steps. Row 9 on 60 goes two steps up in major to 64;
    // row 8 on 64 goes one step up in minor to 66; row 1 on 60 goes six steps down, to the second
    // step of the octave below, 48 + 2 = 50.
    const Case cases[] = {
        { 9, 60.0f, 64 },  { 8, 64.0f, 66 },  { 0, 60.0f, 48 },  { 14, 60.0f, 72 }, { 0, 61.0f, 49 },
        { 14, 66.0f, 78 }, { 6, 60.0f, 59 },  { 7, 62.2f, 62 },  { 1, 60.0f, 50 },
    };
    for (const Case& c : cases)
    {
        Use(Steps({ c.row }));
        // Without a fresh source the note of the previous case would still be held and sound as
        // well.
        source = FrameSource();
        source.Start(500, c.held);
        EXPECT_EQ(Notes(*Sixteenth(0)), (std::vector<int> { c.sounds })) << "row " << c.row << ", note " << c.held;
    }
    EXPECT_EQ(ShredderModule::Transposed(60, 2, 0, ShredderModule::major), 64);
    EXPECT_EQ(ShredderModule::Transposed(64, 1, 0, ShredderModule::major), 66);
}

TEST_F(ShredderFixture, AHeldNoteBecomesARunOfSeparateNotesAndAnEmptyColumnLeavesItAlone)
{
    // From a held 60, row 14 gives 72, the empty column the untransposed 60, and row 9 gives 64
    // twice.
    Use(Steps({ 14, -1, 9, 9 }));
    source.Start(500, 60.0f);
    std::vector<int> notes, ids;
    for (int k = 0; k < 4; ++k)
    {
        const VoderirFrame* f = Sixteenth(k);
        ASSERT_EQ(f->voices.LiveCount(), 1) << k;
        notes.push_back(f->voices.voices[0].note);
        ids.push_back(f->voices.voices[0].id);
    }
    EXPECT_EQ(notes, (std::vector<int> { 72, 60, 64, 64 }));
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_EQ(ids[2], ids[3]) << "the same transposition holds its note";

    source.End(500);
    EXPECT_TRUE(Notes(*Sixteenth(4)).empty());
}

TEST_F(ShredderFixture, AtMostEightNotesAreHeldAndALateNinthIsIgnoredForItsLife)
{
    for (int i = 0; i < 9; ++i)
        source.Start(500 + i, 50.0f + 2.0f * float(i));
    Sixteenth(0);
    EXPECT_EQ(module->HeldFrame().voices.LiveCount(), 8);
    // This frees one of the eight places, yet note 508, which was refused while they were full,
    // must not move in.
    source.End(500);
    Sixteenth(1);
    EXPECT_EQ(module->HeldFrame().voices.LiveCount(), 7);
    EXPECT_EQ(module->HeldFrame().voices.FindVoice(508), nullptr);
}

TEST_F(ShredderFixture, SwitchedOffTheInputPassesUnchanged)
{
    Use(Steps({ 14 }), false);
    source.Start(500, 60.0f);
    EXPECT_EQ(Sixteenth(0), &source.frame);
    EXPECT_EQ(Notes(source.frame), (std::vector<int> { 60 }));
}

TEST_F(ShredderFixture, AHostLoopBackToTheStartIsABarStart)
{
    Use(GridText<15>({ { 0, 7, 0, 1 }, { 1, 14, 0, 1 } }));
    source.Start(500, 60.0f);
    for (int k = 0; k < 16; ++k)
        Sixteenth(k);
    host.Set(ShredderModule::kPattern, 1.0 / 3.0);
    // Had the jump back not counted as a bar start, pattern 0 would still apply and its row 7
    // would give 60.
    EXPECT_EQ(Notes(*Frame(0.0)), (std::vector<int> { 72 })) << "pattern 1's row choice from the loop's start";
    EXPECT_EQ(module->CurrentPattern(), 1);
}
