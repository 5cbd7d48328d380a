// Track events on strings and frets: adding and placing notes, playability and hand position,
// fitting pitches depth first, nearest positions, folding high notes, choosing and adopting
// grips, and completing grips with chord tones.
#include "TrackFixtures.h"

#include "modules/looper/track/ChordRecognition.h"

#include <gtest/gtest.h>

TEST(TrackEvent, AddingAndPlacingNotes)
{
    using namespace track_fixtures;
    TrackEvent e;
    EXPECT_TRUE(e.PlaceNote(1, 3));
    EXPECT_FALSE(e.PlaceNote(1, 5)); // the string is used
    EXPECT_EQ(e.notes.size(), 1u);
    EXPECT_EQ(e.notes[0].velocity, 0);
    EXPECT_FALSE(e.AddNoteIfStringFree(TrackNote { 7, 0 }));
    EXPECT_FALSE(e.AddNoteIfStringFree(TrackNote { 1, 0 }));
    EXPECT_FALSE(e.PlaceNote(2, 255)); // off the neck
    EXPECT_TRUE(e.AddNoteIfStringFree(TrackNote { 6, 2 }));
    EXPECT_EQ(e.AddNoteCopy(TrackNote { 3, 4 }), 2);

    TrackEvent positions;
    EXPECT_FALSE(positions.AddNoteAtPosition(48, 1.0f));
    EXPECT_FALSE(positions.AddNoteAtPosition(-1, 1.0f));
    EXPECT_TRUE(positions.AddNoteAtPosition(24, 1.0f));
    EXPECT_TRUE(positions.AddNoteAtPosition(18, 0.5f));
    EXPECT_TRUE(positions.AddNoteAtPosition(4, 2.0f)); // the level is clamped
    EXPECT_FALSE(positions.AddNoteAtPosition(47, 1.0f)); // string 5 is used
    EXPECT_EQ(Notes(positions), "5:0 3:3 0:4");
    EXPECT_EQ(positions.notes[0].velocity, 127);
    EXPECT_EQ(positions.notes[1].velocity, 64);
    EXPECT_EQ(positions.notes[2].velocity, 127);

    // Copies from another event, clamped to its list.
    TrackEvent copies;
    copies.CopyNotesFrom(positions, 1, -1);
    EXPECT_EQ(Notes(copies), "3:3 0:4");
    copies.CopyNotesFrom(positions, -5, 1);
    copies.CopyNotesFrom(positions, 2, 99);
    copies.CopyNotesFrom(copies, 0, 1);
    EXPECT_EQ(Notes(copies), "3:3 0:4 5:0 0:4 3:3");
    copies.AddNoteCopies(copies);
    EXPECT_EQ(copies.notes.size(), 10u);

    // Try-place takes a note back unless the event stays playable.
    TrackEvent tried = Shape({ x, 3, x, x, x, x });
    EXPECT_FALSE(tried.TryPlaceNote(2, 8));
    EXPECT_TRUE(tried.TryPlaceNote(2, 5));
    EXPECT_EQ(Frets(tried), "x 3 5 x x x");
    EXPECT_TRUE(tried.RemoveNotesOf(48));
    EXPECT_FALSE(tried.RemoveNotesOf(48));
    EXPECT_EQ(Frets(tried), "x x 5 x x x");
}

TEST(TrackEvent, PlayabilityHandPositionAndNoteQuestions)
{
    using namespace track_fixtures;
    EXPECT_FALSE(Shape({ 8, 3 }).IsPlayable());
    EXPECT_TRUE(Shape({ 3, 5, 6 }).IsPlayable());
    EXPECT_TRUE(Shape({ 0, 7, 9, 9, 0, 0 }).IsPlayable()); // open strings never widen
    TrackEvent twice = Shape({ 3 });
    twice.AddNote(TrackNote { 0, 3 });
    EXPECT_FALSE(twice.IsPlayable());
    twice.AddNote(TrackNote { 0, 5 });
    EXPECT_EQ(Frets(twice), "3 x x x x x"); // the first note of a string counts

    EXPECT_EQ(Shape({ x, 3, 2, 0, 1, 0 }).HandPosition(), 0);
    EXPECT_EQ(Shape({ x, 3, 5, 5, 5, 3 }).HandPosition(), 3);
    EXPECT_EQ(Shape({ 0, 7, 9, 9, 0, 0 }).HandPosition(), 7);
    EXPECT_EQ(TrackEvent().HandPosition(), 0);

    TrackEvent a = Shape({ x, 3, 2, 0, 1, 0 }), b = Shape({ x, 0, 1, 0, 2, 3 });
    EXPECT_FALSE(a.SameNotes(b));
    TrackEvent reordered = Shape({ x, x, 2, 0, 1, 0 });
    reordered.AddNote(a.notes[0]);
    EXPECT_TRUE(a.SameNotes(reordered));
    reordered.notes.back().velocity = 90; // another upper half-byte
    EXPECT_FALSE(a.SameNotes(reordered));
    EXPECT_TRUE(a.HasNoteAt(1, 3));
    EXPECT_FALSE(a.HasNoteAt(1, 2));
    EXPECT_TRUE(TrackEvent().HasTaggedNote());
    EXPECT_FALSE(a.HasTaggedNote());
    a.notes[2].tag = 1;
    EXPECT_TRUE(a.HasTaggedNote());
}

TEST(TrackEvent, FittingPitchesDepthFirst)
{
    using namespace track_fixtures;
    TrackEvent e;
    const int twice[] = { 50, 50 }, velocities[] = { 90, 80, 70, 60, 50, 40 };
    EXPECT_TRUE(FitNotes(e, twice, velocities, 2));
    EXPECT_EQ(Notes(e), "2:0 1:5");
    EXPECT_EQ(e.notes[0].velocity, 90);
    EXPECT_EQ(e.notes[1].length, 4);
    EXPECT_TRUE(FitNotes(e, nullptr, nullptr, 0));

    // Six notes that one hand cannot hold leave the event as it was.
    TrackEvent kept = Shape({ 3 });
    kept.time = 700;
    const int spread[] = { 40, 46, 53, 60, 67, 74 };
    EXPECT_FALSE(FitNotes(kept, spread, velocities, 6));
    EXPECT_EQ(Frets(kept), "3 x x x x x");

    // A C chord's notes in low-to-high order fit on the open shape; the fit keeps the fields.
    TrackEvent c;
    c.time = 1234;
    c.kind = TrackEvent::kChord;
    c.FitNotesOf(Shape({ x, 3, 2, 0, 1, 0 }));
    EXPECT_EQ(c.time, 1234);
    EXPECT_TRUE(c.IsPlayable());
    EXPECT_EQ(c.notes.size(), 5u);
    EXPECT_STREQ(RecognizeChord(c, true), "C");
}

TEST(TrackEvent, NearestPositionsAndFoldingHighNotes)
{
    using namespace track_fixtures;
    const TrackEvent barre = Shape({ x, 3, 5, 5, 5, 3 });
    const NotePosition e4 = NearestPosition(barre, 64);
    EXPECT_EQ(e4.string, 4);
    EXPECT_EQ(e4.fret, 5);
    EXPECT_EQ(NearestPosition(TrackEvent(), 64).string, -1);
    EXPECT_EQ(NearestPosition(barre, 20).string, -1); // below every string

    TrackEvent moved = Shape({ x, x, x, x, x, 0 }); // E4 on the open high string
    moved.PlaceNear(&barre);
    EXPECT_EQ(Notes(moved), "4:5");
    moved.PlaceNear(nullptr);
    EXPECT_EQ(Notes(moved), "5:0");
    TrackEvent low;
    low.AddNote(TrackNote { 1, 250 }); // wraps to note 39, below the lowest string: string 0 fret 0
    low.PlaceNear(nullptr);
    EXPECT_EQ(Notes(low), "0:0");
    TrackNote lone { 0, 12 };
    const TrackEvent empty;
    TrackEvent().PlaceNoteNear(&empty, lone);
    EXPECT_EQ(lone.string, 0); // nothing wins: unchanged
    EXPECT_EQ(lone.fret, 12);
    TrackEvent().PlaceNoteNear(&barre, lone);
    EXPECT_EQ(lone.string, 2);
    EXPECT_EQ(lone.fret, 2);

    TrackEvent high;
    high.AddNote(TrackNote { 4, 5 });  // 64
    high.AddNote(TrackNote { 5, 12 }); // 76
    high.FoldHighNotes(70);
    EXPECT_EQ(Notes(high), "4:5");
    TrackEvent alone;
    alone.AddNote(TrackNote { 5, 12 });
    alone.FoldHighNotes(70);
    EXPECT_EQ(Notes(alone), "0:24"); // 64 on string 0
    TrackEvent deep;
    deep.AddNote(TrackNote { 0, 3 });
    deep.tuning.offset = 40; // its lower octave lies below string 0: it stays
    deep.FoldHighNotes(50);
    EXPECT_EQ(Notes(deep), "0:3");
}

TEST(TrackEvent, ChoosingAndAdoptingGrips)
{
    using namespace track_fixtures;
    // The notes of the open C, played up the neck: with no previous event they go to the open shape.
    TrackEvent scrambled = Shape({ 8, 7, 5, 5, 5, x });
    EXPECT_TRUE(scrambled.ChooseGrip(nullptr));
    EXPECT_EQ(Frets(scrambled), "x 3 2 0 1 0");

    // Near a previous barre, the grip moves up the neck.
    TrackEvent nearBarre = Shape({ x, 3, 2, 0, 1, 0 });
    const TrackEvent previous = Shape({ 8, 10, 10, 9, 8, 8 });
    EXPECT_TRUE(nearBarre.ChooseGrip(&previous));
    EXPECT_NE(Frets(nearBarre), "x 3 2 0 1 0");
    EXPECT_GE(nearBarre.HandPosition(), 5);

    TrackEvent seven;
    for (int i = 0; i < 7; ++i)
        seven.AddNote(TrackNote { uint8_t(i % 6), 0 });
    EXPECT_FALSE(seven.ChooseGrip(nullptr));

    TrackEvent adopted = Shape({ x, 3, 2, 0, 1, 0 });
    adopted.AdoptNearestGrip(previous);
    EXPECT_EQ(Frets(adopted), "8 7 5 5 5 x");
    EXPECT_EQ(adopted.notes[0].velocity, 100);
    EXPECT_EQ(adopted.notes[0].length, 4);
    TrackEvent unheld = Shape({ 0 });
    unheld.AddNote(TrackNote { 0, 0 }); // two low Es: only one string sounds E2
    unheld.AdoptNearestGrip(previous);
    EXPECT_EQ(Notes(unheld), "0:0 0:0"); // no grip holds them: kept
}

TEST(TrackEvent, CompletingGripsWithChordTones)
{
    using namespace track_fixtures;
    // G major on the lower four strings: the free upper strings get the root or fifth.
    TrackEvent g = Shape({ 3, 2, 0, 0, x, x });
    int hand = -1;
    EXPECT_TRUE(g.CompleteWithRootAndFifth(hand));
    EXPECT_EQ(hand, 0);
    EXPECT_EQ(Frets(g), "3 2 0 0 3 3");
    EXPECT_EQ(g.notes.back().velocity, 0);
    TrackEvent three = Shape({ 3, 2, 0, x, x, x });
    EXPECT_FALSE(three.CompleteWithRootAndFifth(hand));
    TrackEvent noFifth = Shape({ 3, 2, x, 0, x, x, }); // G B G: no D
    noFifth.AddNote(TrackNote { 4, 0 });
    EXPECT_FALSE(noFifth.CompleteWithRootAndFifth(hand));

    TrackEvent barre = Shape({ x, 3, 5, 5, x, x });
    barre.AddNote(TrackNote { 0, 3 });
    barre.CompleteWithChordTones();
    EXPECT_EQ(Frets(barre), "3 3 5 5 x 3"); // no C or G on string 4 within frets 3..6

    // x 3 x 0 1 0: the inner D string gets the fret-2 E of the open C shape.
    TrackEvent c = Shape({ x, 3, x, 0, 1, 0 });
    c.root = 0;
    c.FillInnerString(77);
    EXPECT_EQ(Frets(c), "x 3 2 0 1 0");
    EXPECT_EQ(c.notes.back().velocity, 77);
    // A string between two used ones takes the root within four frets, else the fifth.
    TrackEvent a = Shape({ x, 0, x, 2, 2, 0 });
    a.root = 9;
    a.FillInnerString(50);
    EXPECT_EQ(Frets(a), "x 0 2 2 2 0"); // no A within frets 0..3 of the D string: its E
}
