// The chord of a track event: guitar shapes and note lists named by the recogniser, the root
// votes, the name texts, and the small pitch-class, key and staff questions.
#include "modules/looper/chords/ChordNameOfNoteSet.h"
#include "modules/looper/track/ChordRecognition.h"
#include "modules/looper/track/TrackEvent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chord_recognition_test
{
constexpr int X = 255; // a string not played

// Frets run from the lowest string to the highest and must number six. With standard tuning, X 3 2
// 0 1 0 gives the notes 48, 52, 55, 60 and 64.
TrackEvent ShapeEvent(const std::vector<int>& frets)
{
    TrackEvent event;
    for (int s = 0; s < 6; ++s)
        if (frets[size_t(s)] != X)
            event.AddNote(TrackNote(uint8_t(s), uint8_t(frets[size_t(s)])));
    return event;
}

// The notes on the standard tuning's first position: string and fret of each MIDI note.
TrackEvent NotesEvent(const std::vector<int>& midi)
{
    TrackEvent event;
    for (int note : midi)
        event.AddNote(TrackNote(uint8_t(event.tuning.DefaultString(note)), uint8_t(event.tuning.DefaultFret(note))));
    return event;
}

std::string Recognized(TrackEvent event, bool extended = true)
{
    return RecognizeChord(event, extended);
}
} // namespace chord_recognition_test

using namespace chord_recognition_test;

TEST(ChordRecognition, GuitarShapesAreNamedAsTheNoteSetNamerNamesThem)
{
    struct Case
    {
        std::vector<int> frets;
        const char* name;
    };
    // The notes decide, not the bass or the shape: 0 3 2 0 1 0 is C over a low E, and 8 10 is C
    // with only its fifth. Names do not simply move with the frets either: 3 4 3 4 is Cm7b5, yet
    // the same shape one fret lower is Dm6.
    const Case cases[] = {
        { { X, 3, 2, 0, 1, 0 }, "C" },      { { X, 3, 5, 5, 4, 3 }, "Cm" },     { { X, 3, 2, 3, 1, 0 }, "C7" },
        { { X, 3, 2, 4, X, X }, "Cmaj7" },  { { X, 3, 1, 3, X, X }, "Cm7" },    { { X, 3, 4, 3, 4, X }, "Cm7b5" },
        { { X, 3, 3, 0, 1, 1 }, "Csus4" },  { { X, 3, 0, 0, 1, 3 }, "Csus2" },  { { 0, 3, 2, 0, 1, 0 }, "C" },
        { { 8, 10, X, X, X, X }, "C" },     { { X, 0, 2, 2, 1, 0 }, "Am" },     { { X, 0, 2, 0, 2, 0 }, "A7" },
        { { X, 3, 2, 0, 3, 0 }, "Cadd9" },  { { X, 3, 2, 3, 3, 3 }, "C9" },     { { X, 2, 3, 2, 3, X }, "Dm6" },
        { { 0, 3, 2, 1, 1, 0 }, "Caug" },   { { X, 0, 2, 2, 0, 0 }, "Esus4" },
    };
    for (const Case& c : cases)
    {
        TrackEvent event = ShapeEvent(c.frets);
        // This call must come first, because it stores the root and quality that ChordName and the
        // last check read.
        EXPECT_EQ(std::string(RecognizeChord(event, true)), c.name) << c.name;
        EXPECT_EQ(std::string(event.ChordName()), c.name) << c.name;
        NoteSet set = 0;
        // One bit for each pitch, so octaves stay apart while the same pitch on two strings
        // becomes one bit. No note may lie below kFirstSetNote, or the shift would be negative.
        for (const TrackNote& note : event.notes)
            set |= NoteSet(1) << (event.NoteOf(note) - GuitarTuning::kFirstSetNote);
        uint8_t root = 0, quality = 0;
        EXPECT_EQ(std::string(ChordNameOfNoteSet(set, true, root, quality)), c.name) << c.name;
        EXPECT_EQ(root, event.root) << c.name;
    }
}

TEST(ChordRecognition, RootsQualitiesAndTheFallback)
{
    struct Case
    {
        std::vector<int> notes;
        bool extended;
        const char* name;
        int root, quality;
    };
    // The same notes can give another name by the extended flag: 48 51 55 58 is Cm7 with it and Cm
    // without. C E G A is named from A, as Am7 with root 9, and no notes at all give C major.
    const Case cases[] = {
        { { 48, 52, 55 }, true, "C", 0, kChordMajor },
        { { 48, 52, 55, 58, 62 }, true, "C9", 0, kChord9 },
        { { 48, 51, 55, 58 }, true, "Cm7", 0, kChordMinor7 },
        { { 48, 51, 55, 58 }, false, "Cm", 0, kChordMinor },
        { { 48, 51, 54, 58 }, true, "Cm7b5", 0, kChordMinor7b5 },
        { { 48, 52, 56 }, true, "Caug", 0, kChordAug },
        { { 48, 52, 55, 57 }, true, "Am7", 9, kChordMinor7 },
        { { 50, 53, 57 }, true, "Dm", 2, kChordMinor },
        { { 48, 51, 55, 62 }, true, "Cm9", 0, kChordMinor9 },
        { {}, true, "C", 0, kChordMajor },
        { { 40 }, true, "E", 4, kChordMajor },
        { { 52, 55 }, true, "E", 4, kChordMinor }, // no root scores: the lowest note's name alone
    };
    for (const Case& c : cases)
    {
        TrackEvent event = NotesEvent(c.notes);
        // Stale values that the recogniser must overwrite, even for the empty list, where both
        // answers are the defaults.
        event.root = 7;
        event.quality = 3;
        EXPECT_EQ(std::string(RecognizeChord(event, c.extended)), c.name) << c.name;
        EXPECT_EQ(event.root, c.root) << c.name;
        EXPECT_EQ(event.quality, c.quality) << c.name;
    }
}

TEST(ChordRecognition, RootVotes)
{
    TrackEvent one = NotesEvent({ 40 });
    // A single note's root is its MIDI number, 40, and not the pitch class 4. That is past the
    // twelve names, so RootName gives "?" while ChordName still finds E.
    EXPECT_EQ(one.FindRoot(), 40);
    EXPECT_EQ(one.root, 40);
    EXPECT_STREQ(one.ChordName(), "E");  // a one-note root names its pitch class
    EXPECT_STREQ(one.RootName(), "?");
    TrackEvent c = NotesEvent({ 48, 52, 55 });
    EXPECT_EQ(c.FindRoot(), 0);
    EXPECT_EQ(c.quality, 0);
    TrackEvent am = NotesEvent({ 45, 48, 52 });
    EXPECT_EQ(am.FindRoot(), 9);
    EXPECT_EQ(am.quality, 1); // the minor flag
    // In C major the degrees of A C E vote for degree 5, A.
    const int cMajor[7] = { 0, 2, 4, 5, 7, 9, 11 };
    EXPECT_EQ(am.FindRoot(cMajor), 9);
    // The degrees are places in cMajor: A is 9 at place 5, C is 0 at place 0 and E is 4 at place
    // 2.
    const int degrees[] = { 5, 0, 2 };
    int votes[7];
    EXPECT_EQ(DiatonicRootVote(3, degrees, votes), 5);
    TrackEvent beat = NotesEvent({ 48, 52, 55 });
    beat.kind = TrackEvent::kBeat;
    beat.root = 3;
    // A beat has no root: the answer is 0 and the stored 3 stays as it was.
    EXPECT_EQ(beat.FindRoot(), 0);
    EXPECT_EQ(beat.root, 3);
    EXPECT_EQ(TrackEvent().FindRoot(), 0);

    int chromatic[12];
    const int classes[] = { 0, 4, 7 };
    EXPECT_EQ(ChromaticRootVote(3, classes, chromatic), 0);
    EXPECT_EQ(chromatic[0], 3);
    // No notes give 0, although the array still holds the votes of the call before.
    EXPECT_EQ(ChromaticRootVote(0, classes, chromatic), 0);
}

TEST(ChordRecognition, TextsKeysStaffAndNoteQuestions)
{
    EXPECT_EQ(KeyOfPosition(12, false), 0);
    EXPECT_EQ(KeyOfPosition(12, true), 0);
    EXPECT_EQ(KeyOfPosition(0, false), 4);
    EXPECT_EQ(KeyOfPosition(0, true), 7);
    EXPECT_EQ(KeyOfPosition(-1, true), 0);
    // Middle C, 60, is five octaves of seven staff steps, 35, and the sharp adds a half.
    EXPECT_FLOAT_EQ(StaffPosition(61), 35.5f);
    EXPECT_FLOAT_EQ(StaffPosition(-1), -1.0f);
    // Degree 8 wraps to degree 1, which is D, pitch class 2. A negative degree comes back as -1,
    // whereas the two questions below wrap negatives upwards: -1 to 11, and -8 to 6 by adding 14.
    EXPECT_EQ(DegreePitchClass(8), 2);
    EXPECT_EQ(DegreePitchClass(-1), -1);
    EXPECT_EQ(PitchClassOf(-1), 11);
    EXPECT_EQ(ScaleStepOf(-8), 6);
    EXPECT_STREQ(PitchClassName(12), "?");
    EXPECT_STREQ(ChordQualityText(kChordMinor9), "m9");
    EXPECT_STREQ(ChordQualityText(kChord7Sus), "7sus");
    EXPECT_STREQ(ChordQualityText(17), "");
    EXPECT_STREQ(ChordNameTable[11][kChordMinor7b5], "Bm7b5");

    TrackEvent unknown = NotesEvent({ 48 });
    unknown.root = 2;
    // Far outside the quality table, so the name must fall back to the root alone.
    unknown.quality = 200;
    EXPECT_STREQ(unknown.ChordName(), "D");
    EXPECT_STREQ(unknown.QualityText(), "");

    TrackEvent c = ShapeEvent({ X, 3, 2, 0, 1, 0 });
    int fifth = -1;
    EXPECT_TRUE(c.HasFifth(0, fifth));
    EXPECT_EQ(fifth, 7);
    EXPECT_TRUE(c.HasMajorThird(0));
    EXPECT_FALSE(c.HasMinorThird(0));
    // With true the exact pitch must be there; with false any octave will do, so 72 matches the C
    // at 60.
    EXPECT_TRUE(c.ContainsNote(60, true));
    EXPECT_FALSE(c.ContainsNote(72, true));
    EXPECT_TRUE(c.ContainsNote(72, false));
    EXPECT_EQ(c.LowestNote(), 48);
    EXPECT_EQ(c.HighestNote(), 64);
    EXPECT_EQ(TrackEvent().LowestNote(), 0);
    // One longer than the six strings, to show that the extra place is filled with 255 as well.
    uint8_t frets[7];
    c.StringFrets(frets, 7);
    EXPECT_EQ(std::vector<int>(frets, frets + 7), (std::vector<int> { 255, 3, 2, 0, 1, 0, 255 }));
    const TrackEvent am = ShapeEvent({ X, 0, 2, 2, 1, 0 });
    // Three shared notes of five are 0.6, so a share equal to the limit is enough.
    EXPECT_TRUE(c.SharesNotesWith(am, 0.6f)); // E3, C4 and E4 of five
    EXPECT_FALSE(c.SharesNotesWith(am, 0.65f));
    // Events without notes share nothing, even when the limit is zero.
    EXPECT_FALSE(TrackEvent().SharesNotesWith(TrackEvent(), 0.0f));
}
