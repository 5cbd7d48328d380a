/*
 * Feeds held chords to the arpeggiator and checks the note that sounds in each sixteenth. Hold
 * puts the chord into the source frame, and Bar steps the module through the sixteenths and
 * collects the notes. The tests cover how rows map to held notes, rests and ties, the odds between
 * two rows set in one step, release and the switch.
 */
#include "GridModuleRig.h"

#include "modules/notes/ArpeggiatorModule.h"

#include <gtest/gtest.h>

using namespace grid_tests;

namespace
{
struct ArpeggiatorFixture : GridFixture<ArpeggiatorModule>
{
    ArpeggiatorFixture() { host.Set(ArpeggiatorModule::kSwitch, 1.0); }

    void Hold(const std::vector<float>& pitches)
    {
        // The ids count up from 700 in the order given, which the release test uses to end the
        // notes.
        int id = 700;
        for (float p : pitches)
            source.Start(id++, p, 90.0f);
        source.Age();
    }
    // The note of each sixteenth from..to-1 (-1 for silence), and whether each started anew.
    std::vector<int> Bar(int from = 0, int to = 16, std::vector<bool>* fresh = nullptr)
    {
        std::vector<int> notes;
        for (int k = from; k < to; ++k)
        {
            const VoderirFrame* f = Sixteenth(k);
            // Silence and more than one live voice both give -1, so a stray second voice shows up
            // as a wrong note.
            notes.push_back(f->voices.LiveCount() == 1 ? f->voices.voices[0].note : -1);
            // An age of 1 marks the frame in which a voice started. A note carried over from the
            // step before is older.
            if (fresh != nullptr)
                fresh->push_back(f->voices.LiveCount() == 1 && f->voices.voices[0].age == 1);
        }
        return notes;
    }
};
}

TEST_F(ArpeggiatorFixture, TheDefaultPatternPlaysTheHeldChordUpAndDown)
{
    Hold({ 40.0f, 47.0f, 44.0f });
    std::vector<bool> fresh;
    // The chord is sorted first, so rows 0 to 2 are 40, 44 and 47, and rows 3 and 4 are 44 and 47
    // an octave up. The pattern climbs to row 4 and back in eight steps, twice per bar.
    EXPECT_EQ(Bar(0, 16, &fresh), (std::vector<int> { 40, 44, 47, 56, 59, 56, 47, 44, 40, 44, 47, 56, 59, 56, 47, 44 }));
    EXPECT_EQ(fresh, std::vector<bool>(16, true)) << "one note per sixteenth";
    const VoderirFrame::Voice& v = module->StateFrame().voices.voices[0];
    EXPECT_FLOAT_EQ(v.strike, 90.0f) << "the held note's level";
    EXPECT_FLOAT_EQ(v.Pitch(), 44.0f);
}

TEST_F(ArpeggiatorFixture, RowsPickHeldNotesWithOctaveDoublingsForFewNotes)
{
    struct Case
    {
        std::vector<float> held;
        std::vector<int> rows0to4;
    };
    // The default pattern visits rows 0 to 4 in its first five steps. Two notes go on in octaves
    // (40, 47, 52, 59, 64), four borrow 47 + 12 = 59 for the last row, and seven give silence.
    const Case cases[] = {
        { { 52.0f }, { 52, 52, 52, 52, 52 } },
        { { 47.0f, 40.0f }, { 40, 47, 52, 59, 64 } },
        { { 40.0f, 44.0f, 47.0f, 50.0f }, { 40, 44, 47, 50, 59 } },
        { { 40.0f, 44.0f, 47.0f, 50.0f, 53.0f }, { 40, 44, 47, 50, 53 } },
        { { 40.0f, 44.0f, 47.0f, 50.0f, 53.0f, 56.0f }, { 40, 44, 47, 50, 53 } },
        { { 40.0f, 41.0f, 42.0f, 43.0f, 44.0f, 45.0f, 46.0f }, { -1, -1, -1, -1, -1 } },
        { { 60.4f, 59.6f }, { 60, 60, 72, 72, 84 } }, // each note rounds
    };
    for (const Case& c : cases)
    {
        // A new module and an empty source keep the previous case's voices out of this one.
        module = Make("");
        host.Set(ArpeggiatorModule::kSwitch, 1.0);
        source = FrameSource();
        Hold(c.held);
        EXPECT_EQ(Bar(0, 5), c.rows0to4) << c.held.size() << " held";
    }
}

TEST_F(ArpeggiatorFixture, ReleasingEveryNoteEndsTheArpeggioAtOnce)
{
    Hold({ 40.0f, 44.0f });
    EXPECT_EQ(Bar(0, 2), (std::vector<int> { 40, 44 }));
    source.End(700);
    source.End(701);
    // Positions count in beats and a sixteenth lasts 0.25, so 0.3 lies inside the second
    // sixteenth.
    EXPECT_EQ(Notes(*Frame(0.3)), (std::vector<int> {})) << "inside the sixteenth, not at the next step";
}

TEST_F(ArpeggiatorFixture, AStepWithoutAChosenRowIsARest)
{
    // In each entry the second number is the row and the third the step: row 0 at steps 0 and 1,
    // row 2 at step 3. Steps 2 and 4 stay empty.
    Use(GridText<5>({ { 0, 0, 0, 1 }, { 0, 0, 1, 1 }, { 0, 2, 3, 1 } }));
    Hold({ 40.0f, 44.0f, 47.0f });
    std::vector<bool> fresh;
    EXPECT_EQ(Bar(0, 5, &fresh), (std::vector<int> { 40, 40, -1, 47, -1 }));
    EXPECT_EQ(fresh, (std::vector<bool> { true, false, false, true, false })) << "row 0 twice holds one note";
}

TEST_F(ArpeggiatorFixture, OfTwoSetRowsTheLowerIsChosenInFortyPercentOfBars)
{
    // Rows 1 and 3 share step 0. With 40 and 50 held, the rows are 40, 50, 52, 62 and 64, so the
    // choice is between 50 and 62.
    Use(GridText<5>({ { 0, 1, 0, 1 }, { 0, 3, 0, 1 } }));
    Hold({ 40.0f, 50.0f });
    // The fixed seed makes the share the same in every run.
    module->Random().Seed(12345);
    int lower = 0;
    const int bars = 2000;
    for (int b = 0; b < bars; ++b)
    {
        // Looks just past the start of each four-beat bar, so every bar gives one draw.
        const VoderirFrame* f = Frame(4.0 * b + 0.01);
        ASSERT_EQ(f->voices.LiveCount(), 1) << b;
        const int note = f->voices.voices[0].note;
        EXPECT_TRUE(note == 50 || note == 62) << note;
        lower += note == 50 ? 1 : 0;
    }
    // The standard deviation over 2000 draws at 0.4 is about 0.011, so the tolerance is a little
    // under three of them.
    EXPECT_NEAR(double(lower) / bars, 0.4, 0.03);
}

TEST_F(ArpeggiatorFixture, SwitchedOffTheInputPasses)
{
    Hold({ 40.0f, 44.0f });
    host.Set(ArpeggiatorModule::kSwitch, 0.0);
    // The very frame that went in comes back, not a copy of it.
    EXPECT_EQ(Sixteenth(0), &source.frame);
    EXPECT_EQ(Notes(source.frame), (std::vector<int> { 40, 44 }));
}
