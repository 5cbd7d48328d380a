// The live track's edits: the undo stack, each command and its undo, the selection's chord name
// against the chord map, and the stepping through a group's grips. The track's thread is not
// started: the test runs the queued commands itself, as the thread would.
#include "modules/looper/chords/ChordDictionary.h"
#include "modules/looper/livetrack/LiveTrack.h"
#include "modules/looper/livetrack/LiveTrackChordNames.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace live_track_edits
{
constexpr int X = -1; // a string not played

ChordVoicing Frets(int a, int b, int c, int d, int e, int f) { return ChordVoicing(nullptr, a, b, c, d, e, f); }

LiveTrackNote Played(int32_t onset, int32_t midi, int string = -1, int32_t group = 0)
{
    LiveTrackNote n;
    n.onset = n.gridTime = onset;
    n.note = midi;
    n.string = string;
    n.group = group;
    n.level = 60;
    n.length = 20;
    return n;
}

std::string Text(const LiveTrack& track)
{
    std::string text;
    for (const auto& n : track.Notes())
        text += std::to_string(n.onset) + "/" + std::to_string(n.gridTime) + ":" + std::to_string(n.note) + "s"
                + std::to_string(n.string) + "f" + std::to_string(n.fixed) + " ";
    return text;
}

void Insert(LiveTrack& track, std::initializer_list<LiveTrackNote> notes)
{
    const juce::ScopedLock sl(track.GetLock());
    for (const auto& n : notes)
        track.InsertNote(n);
}
} // namespace live_track_edits

using namespace live_track_edits;

TEST(LiveTrackEdits, UndoStepsBackAndANewCommandDropsWhatWasUndone)
{
    LiveTrack track;
    track.ExecuteCommand(nullptr); // an empty stack: nothing
    EXPECT_EQ(track.GetUndoPosition(), -1);

    for (int32_t t : { 0, 1000, 2000 })
        ASSERT_TRUE(track.PasteChord(Frets(X, 3, 2, 0, 1, 0), t));
    track.DrainCommands();
    EXPECT_EQ(track.NumNotes(), 15);
    EXPECT_EQ(track.GetUndoPosition(), 2);

    ASSERT_TRUE(track.RequestUndo());
    ASSERT_TRUE(track.RequestUndo());
    track.DrainCommands();
    EXPECT_EQ(track.GetExecutedCommands(), 5);
    EXPECT_EQ(track.NumNotes(), 5); // the third and the second are undone
    EXPECT_EQ(track.Notes().back().onset, 0);
    EXPECT_EQ(track.GetUndoPosition(), 0);
    EXPECT_EQ(track.GetUndoStackSize(), 3);

    ASSERT_TRUE(track.PasteChord(Frets(0, 2, 2, 1, 0, 0), 500));
    track.DrainCommands();
    EXPECT_EQ(track.GetUndoStackSize(), 2); // both undone commands are gone
    EXPECT_EQ(track.GetUndoPosition(), 1);
    EXPECT_EQ(track.NumNotes(), 11);
}

TEST(LiveTrackEdits, EveryCommandsUndoRestoresTheTake)
{
    LiveTrack track;
    track.SetTempo(100);
    Insert(track, { Played(1000, 48, 1, 1), Played(1000, 52, 2, 1), Played(1000, 55, 3, 1), Played(1150, 60, 4, 2),
                    Played(1300, 64, 5, 3) });
    const struct
    {
        const char* name;
        std::function<bool()> push;
    } commands[] = {
        { "erase at position", [&] { track.Seek(1000); return track.EraseAtPosition(); } },
        { "erase selection", [&] { return track.EraseSelection(); } },
        { "move back", [&] { return track.MoveSelectionBack(); } },
        { "move forward", [&] { return track.MoveSelectionForward(); } },
        { "clear pin", [&] { return track.ClearPin(1000, -1); } },
        { "paste chord", [&] { return track.PasteChord(Frets(3, 2, 0, 0, 0, 3), 2000); } },
        { "paste selection", [&] { return track.PasteSelection(1300); } },
        { "apply voicing", [&] { return track.ApplyVoicing(Frets(X, 3, 2, 0, X, X)); } },
    };
    for (const auto& c : commands)
    {
        track.SelectGroupAt(1000);
        ASSERT_EQ(track.GetSelectionFirst(), 0);
        ASSERT_EQ(track.GetSelectionEnd(), 3);
        const std::string before = Text(track);
        ASSERT_TRUE(c.push());
        track.DrainCommands();
        EXPECT_NE(Text(track), before) << c.name;
        track.ExecuteCommand(nullptr);
        EXPECT_EQ(Text(track), before) << c.name;
    }
}

TEST(LiveTrackEdits, MovingForwardSnapsTheGridTimeToTheSixteenth)
{
    LiveTrack track;
    track.SetTempo(100);
    Insert(track, { Played(1000, 52), Played(1500, 55, -1, 1) });
    track.SelectGroupAt(1000);
    ASSERT_TRUE(track.MoveSelectionForward());
    track.DrainCommands();
    ASSERT_NE(track.FindNote(1150, 52), nullptr);
    EXPECT_EQ(track.FindNote(1150, 52)->gridTime, 1200);
    EXPECT_EQ(track.GetSelectionFirst(), 0); // the moved group stays selected
}

TEST(LiveTrackEdits, ChordNamesGiveRootAndQuality)
{
    const struct
    {
        const char* name;
        int root, quality;
    } cases[] = { { "C#m7", 1, 6 }, { "Bbmaj7", 10, 7 }, { "E", 4, 0 }, { "Ab", 8, 0 }, { "Cb", 11, 0 },
                  { "G#add2", 8, 15 }, { "Dm9", 2, 11 }, { "Fsus2", 5, 13 }, { "X7", -1, 5 }, { nullptr, -1, 0 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ChordRootOfName(c.name), c.root) << (c.name ? c.name : "none");
        EXPECT_EQ(ChordQualityOfName(c.name), c.quality) << (c.name ? c.name : "none");
    }
}

TEST(LiveTrackEdits, TheSelectionIsNamedByTheNearestVoicing)
{
    LiveTrack track;
    // One note on one string: its pitch class, no quality.
    Insert(track, { Played(0, 62, 3) });
    track.SelectGroupAt(0);
    track.IdentifySelectionChord();
    EXPECT_EQ(track.GetSelectionRoot(), 2);
    EXPECT_EQ(track.GetSelectionQuality(), -1);

    // C with the low E added is still C.
    track.SetTempo(100);
    ASSERT_TRUE(track.PasteChord(Frets(0, 3, 2, 0, 1, 0), 0));
    track.DrainCommands();
    EXPECT_EQ(track.GetSelectionRoot(), 0);
    EXPECT_EQ(track.GetSelectionQuality(), 0);
    EXPECT_GE(track.GetSelectionVoicing(), 0);

    // No selection: nothing named.
    track.SetSelection(-1, -1);
    track.IdentifySelectionChord();
    EXPECT_EQ(track.GetSelectionRoot(), -1);
    EXPECT_EQ(track.GetSelectionVoicing(), -1);
}

TEST(LiveTrackEdits, EveryDictionaryVoicingPastedAloneNamesItsOwnChord)
{
    LiveTrack track;
    const ChordVoicing* entries = ChordDictionary::Entries();
    for (int i = 0; i < ChordDictionary::kVoicings; ++i)
    {
        const ChordVoicing& v = entries[i];
        track.SetTempo(100); // an empty take
        ASSERT_TRUE(track.PasteChord(v, 0));
        track.DrainCommands();
        EXPECT_EQ(track.GetSelectionRoot(), ChordRootOfName(v.name)) << v.name << " entry " << i;
        EXPECT_EQ(track.GetSelectionQuality(), ChordQualityOfName(v.name)) << v.name << " entry " << i;
    }
}

TEST(LiveTrackEdits, GripsStepWithinTheGroupsList)
{
    LiveTrack track;
    Insert(track, { Played(0, 48, 1, 4), Played(0, 52, 2, 4) }); // C3 on the A string, E3 on the D string
    Grip a, b, c;
    a[1] = 3, a[2] = 2;
    b[0] = 8, b[2] = 2;
    c[0] = 8, c[1] = 7;
    {
        const juce::ScopedLock sl(track.GetLock());
        track.GripList(4) = { b, a, c };
    }
    track.SelectGroupAt(0);
    EXPECT_TRUE(track.PreviousGrip());
    EXPECT_EQ(track.GripPins().at(0), 0); // the played grip was the second; previous gives the first
    EXPECT_TRUE(track.PreviousGrip());
    EXPECT_EQ(track.GripPins().at(0), 0); // stays at 0, still true
    EXPECT_TRUE(track.NextGrip());
    EXPECT_TRUE(track.NextGrip());
    EXPECT_TRUE(track.NextGrip());
    EXPECT_EQ(track.GripPins().at(0), 2); // stays on the last
    EXPECT_TRUE(track.IsAnnotationRequested());

    // A pin naming no grip is held inside the list; no list, or a grip that is not in it: false.
    track.GripPins()[0] = 99;
    EXPECT_TRUE(track.PreviousGrip());
    EXPECT_EQ(track.GripPins().at(0), 1);
    track.GripPins().clear();
    {
        const juce::ScopedLock sl(track.GetLock());
        track.GripList(4) = { b, c };
    }
    EXPECT_FALSE(track.NextGrip());
    EXPECT_TRUE(track.GripPins().empty());
    {
        const juce::ScopedLock sl(track.GetLock());
        track.GripList(4).clear();
    }
    EXPECT_FALSE(track.NextGrip());
}

TEST(LiveTrackEdits, SelectionsPastTheListAndExtremeTimesAreHeldOrRefused)
{
    LiveTrack track;
    track.SetTempo(100);
    Insert(track, { Played(INT32_MAX - 10, 52, 2), Played(INT32_MIN + 10, 40, 0, 1) });
    track.SetSelection(5, 9);
    EXPECT_EQ(track.GetSelectionFirst(), -1);
    track.SetSelection(1, 1000);
    EXPECT_EQ(track.GetSelectionEnd(), 2);

    // Moving the last note forward and the first back holds their times inside the range.
    track.SelectGroupAt(INT32_MAX);
    ASSERT_EQ(track.GetSelectionFirst(), 1);
    ASSERT_TRUE(track.MoveSelectionForward());
    track.DrainCommands(); // a move takes the selection as it is when it runs
    track.SelectGroupAt(INT32_MIN);
    ASSERT_EQ(track.GetSelectionFirst(), 0);
    ASSERT_TRUE(track.MoveSelectionBack());
    track.DrainCommands();
    ASSERT_EQ(track.NumNotes(), 2);
    EXPECT_EQ(track.Notes()[0].onset, INT32_MIN);
    EXPECT_EQ(track.Notes()[1].onset, INT32_MAX);

    track.Seek(INT32_MAX);
    ASSERT_TRUE(track.EraseAtPosition());
    ASSERT_TRUE(track.PasteSelection(INT32_MIN));
    track.DrainCommands();
    EXPECT_GE(track.NumNotes(), 1);
    track.ExecuteCommand(nullptr);
    track.ExecuteCommand(nullptr);
    EXPECT_EQ(track.NumNotes(), 2);
}
