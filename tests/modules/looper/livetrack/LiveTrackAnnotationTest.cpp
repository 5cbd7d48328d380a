// The live track's annotation pass on takes made in the test: onset groups, the melodic line,
// grid times, pruned groups, chord segments, hand positions and strings, and plain passes over
// pins and takes the tables were not sized for.
#include "modules/looper/livetrack/LiveTrack.h"
#include "modules/looper/livetrack/LiveTrackAnnotators.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace live_track_annotation
{
// Onset and grid time start equal, so a grid time that differs after a pass was written by that
// pass. The tests build their takes from these notes, hand them to the fixture's Add or Strum, run
// Pass, and then read the fields the annotators filled in.
LiveTrackNote Sounded(int32_t onset, int32_t midi, int32_t length = 20, int32_t level = 50)
{
    LiveTrackNote n;
    n.onset = n.gridTime = onset;
    n.note = midi;
    n.length = length;
    n.level = level;
    return n;
}

class LiveTrackAnnotation : public ::testing::Test
{
protected:
    // At 100 bpm a sixteenth lasts 60000 / 100 / 4 = 150 ms, and the grid times expected below are
    // worked out from that. Setting the tempo also empties the take, which is why the tests call
    // it again between cases.
    void SetUp() override { track.SetTempo(100); }

    void Add(const std::vector<LiveTrackNote>& notes)
    {
        const juce::ScopedLock sl(track.GetLock());
        for (const auto& n : notes)
            track.InsertNote(n);
    }
    // A strum of a shape (frets from the lowest string, -1 not played) at the time.
    void Strum(int32_t at, const std::vector<int>& frets)
    {
        // Unplayed strings still use up their 8 ms, so a shape starting with -1 first sounds at +
        // 8. Six strings span at most 40 ms, which keeps a strum inside one onset cluster.
        for (int s = 0; s < int(frets.size()); ++s)
            if (frets[size_t(s)] >= 0)
                Add({ Sounded(at + 8 * s, GuitarTuning::StandardNoteAt(s, frets[size_t(s)]), 100) });
    }
    const std::vector<LiveTrackNote>& Pass(bool purge = false)
    {
        // The result is a reference to the track's own list, so a later Add, tempo change or
        // purging pass changes what the caller sees. Without a purge, dropped notes stay in the
        // list and are only marked.
        EXPECT_TRUE(track.RunAnnotationPass(purge));
        return track.Notes();
    }
    std::set<int32_t> Values(int32_t LiveTrackNote::*field) const
    {
        std::set<int32_t> values;
        for (const auto& n : track.Notes())
            values.insert(n.*field);
        return values;
    }

    LiveTrack track;
};
} // namespace live_track_annotation

using live_track_annotation::LiveTrackAnnotation;
using live_track_annotation::Sounded;

TEST_F(LiveTrackAnnotation, OneNoteIsOneGroupAndOneChordSegmentOffTheLine)
{
    Add({ Sounded(300, 52) });
    const auto& notes = Pass();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].group, 0);
    EXPECT_EQ(notes[0].chordSegment, 1);
    EXPECT_EQ(notes[0].line, 0);
    // 300 is already two sixteenths, so quantising leaves it alone.
    EXPECT_EQ(notes[0].gridTime, 300);
    EXPECT_EQ(notes[0].string, 2); // E3 on the D string, fret 2, the grip nearest the nut
    EXPECT_EQ(notes[0].dropped, 0);
}

TEST_F(LiveTrackAnnotation, NotesFiveMillisecondsApartOffTheLineShareASixteenth)
{
    // The nearest sixteenths are 900 and 1050. 1000 lies 50 ms from the later one and 1005 lies 45
    // ms from it, so both move forward to 1050.
    Add({ Sounded(1000, 48), Sounded(1005, 55) });
    const auto& notes = Pass();
    EXPECT_EQ(notes[0].line, 0);
    EXPECT_EQ(notes[1].line, 0);
    EXPECT_EQ(notes[0].gridTime, 1050);
    EXPECT_EQ(notes[1].gridTime, 1050);
    EXPECT_EQ(notes[0].group, notes[1].group);
}

TEST_F(LiveTrackAnnotation, AnOnsetQuantisesToTheSixteenthOffTheLineAndToTheHalfSixteenthOnIt)
{
    Add({ Sounded(1160, 52) });
    EXPECT_EQ(Pass()[0].gridTime, 1200); // of 1050, 1200, 1350

    // Three plain steps make a line of the first two notes.
    track.SetTempo(100);
    // The same onset as before now has the half sixteenth to choose from: 1125 is 35 ms away and
    // 1200 is 40 ms away, so being on the line changes the result.
    Add({ Sounded(1160, 52), Sounded(1500, 55), Sounded(1900, 57) });
    const auto& notes = Pass();
    // Stops the test here if the note is off the line, since the next expectation holds only on
    // the finer grid.
    ASSERT_NE(notes[0].line, 0);
    EXPECT_EQ(notes[0].gridTime, 1125); // of 1050, 1125, 1200
    EXPECT_EQ(notes[2].line, 0);        // the last note is never on the line
}

TEST_F(LiveTrackAnnotation, SevenDistinctNotesLoseOneAndEqualNotesKeepTheLonger)
{
    struct Case
    {
        std::vector<LiveTrackNote> group;
        std::vector<int> dropped; // indices in list order
    };
    const Case cases[] = {
        // Seven notes for six strings: the quietest and shortest goes.
        { { Sounded(0, 40, 30), Sounded(0, 45, 30), Sounded(0, 50, 30), Sounded(0, 55, 30), Sounded(0, 59, 30),
            Sounded(0, 64, 30), Sounded(0, 69, 5) },
          { 6 } },
        // Of two E3 the shorter goes, whichever comes first.
        { { Sounded(0, 52, 10), Sounded(0, 52, 30), Sounded(0, 55, 20) }, { 0 } },
        { { Sounded(0, 52, 30), Sounded(0, 52, 10), Sounded(0, 55, 20) }, { 1 } },
        // On equal lengths the later stays.
        { { Sounded(0, 52, 20), Sounded(0, 52, 20) }, { 0 } },
    };
    for (const Case& c : cases)
    {
        track.SetTempo(100);
        Add(c.group);
        // This pass does not purge, so the dropped notes keep their places and the collected
        // indices can be compared with the case's.
        const auto& notes = Pass();
        std::vector<int> dropped;
        for (int i = 0; i < int(notes.size()); ++i)
            if (notes[size_t(i)].dropped != 0)
                dropped.push_back(i);
        EXPECT_EQ(dropped, c.dropped) << c.group.size() << " notes";
        EXPECT_FALSE(track.GripList(0).empty()) << "the rest has grips";
        // A second pass over the same take, this time purging: the seven-note case must be left
        // with six notes.
        EXPECT_EQ(Pass(true).size(), c.group.size() - c.dropped.size()) << "a purge removes the dropped";
    }
}

TEST_F(LiveTrackAnnotation, OnsetClustersSpanAtMostAHundredMillisecondsAndHoldAtMost24Notes)
{
    // At the take's start and hours into it.
    for (const int32_t origin : { 0, 20000000 })
    {
        track.SetTempo(100);
        // The span counts from the cluster's first onset, not from the previous note. The third
        // note is only 70 ms after the second but 120 ms after the first, so it opens a new group.
        Add({ Sounded(origin, 40), Sounded(origin + 50, 45), Sounded(origin + 120, 50) });
        const juce::ScopedLock sl(track.GetLock());
        // Runs the grip annotator alone, so the test takes the lock itself. Groups count from 1
        // here, while a whole pass numbers the first group 0.
        ASSERT_TRUE(GripAnnotator().Annotate(track)) << origin;
        const auto& notes = track.Notes();
        EXPECT_EQ(notes[0].group, 1) << origin;
        EXPECT_EQ(notes[1].group, 1) << origin;
        EXPECT_EQ(notes[2].group, 2) << origin;
    }
    track.SetTempo(100);
    std::vector<LiveTrackNote> many;
    for (int i = 0; i < 25; ++i)
        many.push_back(Sounded(500, 40 + i));
    Add(many);
    const juce::ScopedLock sl(track.GetLock());
    ASSERT_TRUE(GripAnnotator().Annotate(track));
    // All 25 notes share one onset, so only the limit on the count can split them: 24 and 1.
    EXPECT_EQ(Values(&LiveTrackNote::group).size(), 2u);
}

TEST_F(LiveTrackAnnotation, NoChordSegmentHoldsASetOneHandCannotPlay)
{
    // Chords with stray notes, some groups too wide for one hand.
    std::mt19937 random(84);
    for (int k = 0; k < 60; ++k)
    {
        std::vector<LiveTrackNote> group;
        const int size = 1 + int(random() % 7);
        // Notes scatter over less than 30 ms while chords start 300 ms apart, so neighbouring
        // chords cannot run into each other.
        for (int i = 0; i < size; ++i)
            group.push_back(Sounded(300 * k + int(random() % 30), 40 + int(random() % 40), 5 + int(random() % 40)));
        Add(group);
    }
    const auto& notes = Pass();
    const GuitarTuning standard = GuitarTuning::Standard();
    std::map<int32_t, NoteSet> sets;
    // Collects every kept pitch of a segment as one bit each, across all its groups. The hand must
    // manage the union, which asks more than each group being playable alone. Dropped notes are
    // left out because they need no string.
    for (const auto& n : notes)
        if (n.dropped == 0)
            sets[n.chordSegment] |= NoteSet(1) << (n.note - GuitarTuning::kFirstSetNote);
    // Guards against a result so sparse that the loop below would prove little.
    EXPECT_GT(sets.size(), 10u);
    for (const auto& [segment, set] : sets)
        EXPECT_TRUE(standard.CanPlay(set)) << "segment " << segment;
    for (size_t i = 1; i < notes.size(); ++i)
        EXPECT_GE(notes[i].chordSegment, notes[i - 1].chordSegment) << "segments run in list order";
}

TEST_F(LiveTrackAnnotation, APositionPinInARunStartsAChordSegmentThere)
{
    for (int k = 0; k < 4; ++k)
        Strum(600 * k, { -1, 3, 2, 0, 1, 0 });
    {
        const auto& notes = Pass();
        EXPECT_EQ(notes.front().chordSegment, notes.back().chordSegment) << "one C shape throughout";
        for (const auto& n : notes)
            EXPECT_EQ(track.GetTuning().NoteAt(n.string, std::vector<int> { -1, 3, 2, 0, 1, 0 }[size_t(n.string)]), n.note);
    }
    track.SetPositionPin(1200, 3);
    const auto& notes = Pass();
    // Takes the first note with that grid time. The first string of each strum sounds 8 ms late,
    // for example at 1208, and snaps back to 1200.
    const auto segmentAt = [&](int32_t grid) {
        for (const auto& n : notes)
            if (n.gridTime == grid)
                return n.chordSegment;
        return -1;
    };
    EXPECT_EQ(segmentAt(0), segmentAt(600));
    // The shape is the same on both sides, so only the pin can account for the break.
    EXPECT_NE(segmentAt(600), segmentAt(1200));
    EXPECT_EQ(segmentAt(1200), segmentAt(1800));
}

TEST_F(LiveTrackAnnotation, AGroupDroppedWholeLeavesTheStringsOfItsSegmentsOtherGroups)
{
    Strum(0, { -1, 3, 2, 0, 1, 0 });
    Add({ Sounded(300, 95) }); // no string reaches it
    Strum(600, { -1, 3, 2, 0, 1, 0 });
    const auto& notes = Pass();
    for (const auto& n : notes)
    {
        if (n.note == 95)
        {
            EXPECT_EQ(n.dropped, 1);
            continue;
        }
        EXPECT_EQ(n.chordSegment, notes.front().chordSegment) << "one segment";
        // Must stop the test on failure, because the string indexes the shape on the next line.
        ASSERT_GE(n.string, 0) << "note " << n.note << " at " << n.onset;
        EXPECT_EQ(std::vector<int>({ -1, 3, 2, 0, 1, 0 })[size_t(n.string)], track.GetTuning().FretOf(n.string, n.note));
    }
}

TEST_F(LiveTrackAnnotation, ATakePastAThousandGroupsIsAnnotatedWhole)
{
    std::vector<LiveTrackNote> take;
    const int scale[] = { 48, 50, 52, 53, 55, 57, 59, 60 };
    // Notes 300 ms apart exceed the 100 ms cluster span, so each forms its own group and the last
    // of the 1500 is group 1499.
    for (int i = 0; i < 1500; ++i)
        take.push_back(Sounded(300 * i, scale[i % 8], 10));
    Add(take);
    const auto& notes = Pass();
    ASSERT_EQ(notes.size(), 1500u);
    EXPECT_EQ(notes.back().group, 1499);
    EXPECT_GE(track.NumGripLists(), 1500);
    EXPECT_FALSE(track.GripList(1499).empty());
    EXPECT_EQ(notes.back().gridTime, 300 * 1499);
    // Positions are looked up by segment number, so the table needs one entry more than the
    // highest number.
    EXPECT_GE(int(track.SegmentPositions().size()), notes.back().chordSegment + 1);
    for (const auto& n : notes)
    {
        ASSERT_EQ(n.dropped, 0);
        ASSERT_GE(n.string, 0) << "note at " << n.onset;
        ASSERT_EQ(int(track.GetTuning().NoteAt(n.string, track.GetTuning().FretOf(n.string, n.note))), n.note);
    }
}

TEST_F(LiveTrackAnnotation, PinsNamingNothingFixedStringsPastTheNeckAndOddTakesGivePlainPasses)
{
    struct Case
    {
        const char* what;
        int notes;
        bool pins, badFixed;
    };
    const Case cases[] = {
        { "no notes", 0, false, false },
        { "one note", 1, true, true },
        { "pins naming no grip or no group", 200, true, false },
        { "fixed strings past 5", 200, false, true },
        { "20,000 notes", 20000, true, true },
    };
    for (const Case& c : cases)
    {
        track.SetTempo(100);
        // Seeding with the note count makes each case repeatable.
        std::mt19937 random(uint32_t(c.notes));
        std::vector<LiveTrackNote> take;
        for (int i = 0; i < c.notes; ++i)
        {
            // Notes step by 40 ms but jitter by up to 59, so some arrive out of time order.
            // Pitches run from 36 to 85, starting below the open low string at 40.
            LiveTrackNote n = Sounded(40 * i + int(random() % 60), 36 + int(random() % 50), 1 + int(random() % 60));
            if (c.badFixed && random() % 5 == 0)
            {
                n.fixed = -1;
                // Gives strings from -3 to 8, which covers valid ones as well as values off both
                // ends of 0 to 5.
                n.string = n.fixedString = int(random() % 12) - 3;
            }
            take.push_back(n);
        }
        Add(take);
        if (c.pins)
        {
            const juce::ScopedLock sl(track.GetLock());
            // The pins mix a grip number past the list, a negative one, and times before the take
            // and far after it: even 20,000 notes end near 800,000 ms.
            track.GripPins()[0] = 57;
            track.GripPins()[-150] = -3;
            track.GripPins()[99999999] = 2;
            track.PositionPins()[150] = 40;
            track.PositionPins()[300] = -7;
            track.PositionPins()[INT32_MAX] = 5;
        }
        const auto& notes = Pass(true);
        for (const auto& n : notes)
        {
            ASSERT_EQ(n.dropped, 0) << c.what;
            ASSERT_GE(n.group, 0) << c.what;
            // A note's group is used as an index into the grip lists, so it must stay below their
            // number even after the purge.
            ASSERT_LT(n.group, track.NumGripLists()) << c.what;
        }
    }
}
