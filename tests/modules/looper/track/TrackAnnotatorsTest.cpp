// The track annotators: grip segments numbered along the cheapest split (every event included,
// numbers wrapping past 254), chords no hand holds covered by the skip segment, fingers kept or
// left out as asked, the finger transition cost, and strummed chords annotated end to end with
// their segments, names and fingers.
#include "TrackFixtures.h"

#include "modules/looper/track/TrackAnnotators.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace track_annotators_test
{
using track_fixtures::x;

const std::initializer_list<int> kC { x, 3, 2, 0, 1, 0 }, kAm { x, 0, 2, 2, 1, 0 }, kF { 1, 3, 3, 2, 1, 1 },
    kG { 3, 2, 0, 0, 0, 3 };

// The chords one after another, 600 ms apart.
Track::Ptr ChordTrack(const std::vector<std::initializer_list<int>>& shapes)
{
    Track::Ptr track(new Track(100));
    int32_t t = 0;
    for (const auto& s : shapes)
    {
        track->AddEvent(track_fixtures::Shape(s, t));
        t += 600;
    }
    return track;
}

std::vector<int> Segments(const Track& track)
{
    std::vector<int> numbers;
    for (const TrackEvent& e : track.events)
        numbers.push_back(e.segment);
    return numbers;
}

std::string Fingers(const TrackEvent& e)
{
    std::string s;
    for (const TrackNote& n : e.notes)
        s += std::to_string(n.finger);
    return s;
}
} // namespace track_annotators_test

TEST(TrackAnnotators, GripSegmentsFollowTheCheapestSplitToTheLastEvent)
{
    using namespace track_annotators_test;
    Track::Ptr track = ChordTrack({ kC, kC, kG, kG, kG, kG, kAm, kAm, kAm, kAm });
    ASSERT_TRUE(GlobalGripAnnotator().Annotate(*track, false));
    EXPECT_EQ(Segments(*track), (std::vector<int> { 1, 1, 2, 2, 2, 2, 3, 3, 3, 3 }));
    ASSERT_EQ(track->segments.size(), 3u);
    EXPECT_EQ(track->segments[1].kind, TrackEvent::kGripSegment);
    EXPECT_EQ(track->segments[1].time, 1200);
    EXPECT_EQ(track_fixtures::Frets(track->segments[1]), "3 2 0 0 0 3"); // each position once
    EXPECT_EQ(track->segments[1].notes.size(), 6u);

    // Kept when asked and present: only the summaries are made again.
    track->events[0].segment = 7;
    ASSERT_TRUE(GlobalGripAnnotator().Annotate(*track, true));
    EXPECT_EQ(Segments(*track)[0], 7);
    EXPECT_EQ(track->segments.size(), 4u);

    // A chord no hand holds (six pressed frets spread over eleven) goes into the two-event skip.
    Track::Ptr unheld = ChordTrack({ kC, { 1, 3, 5, 7, 9, 11 }, kC, kC });
    ASSERT_TRUE(GlobalGripAnnotator().Annotate(*unheld, false));
    EXPECT_EQ(Segments(*unheld), (std::vector<int> { 1, 2, 2, 3 }));

    Track none(100);
    EXPECT_TRUE(GlobalGripAnnotator().Annotate(none, false));
    Track seven(100);
    seven.tuning = GuitarTuning::SevenStrings(35, 40, 45, 50, 55, 59, 64);
    EXPECT_FALSE(GlobalGripAnnotator().Annotate(seven, false));
    EXPECT_FALSE(FingerAnnotator().Annotate(seven, false));
}

TEST(TrackAnnotators, SegmentNumbersWrapPastTwoHundredFiftyFour)
{
    using namespace track_annotators_test;
    std::vector<std::initializer_list<int>> shapes;
    for (int i = 0; i < 300; ++i)
        shapes.push_back(i % 2 == 0 ? kC : kG);
    Track::Ptr track = ChordTrack(shapes);
    ASSERT_TRUE(GlobalGripAnnotator().Annotate(*track, false));
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(track->events[size_t(i)].segment, i % 254 + 1) << i;
}

TEST(TrackAnnotators, FingersKeptOrLeftOutAsAsked)
{
    using namespace track_annotators_test;
    Track::Ptr track = ChordTrack({ kF, kF, kG });
    track->events[2].notes[0].finger = 3;
    ASSERT_TRUE(GlobalGripAnnotator().Annotate(*track, false));
    EXPECT_TRUE(FingerAnnotator().Annotate(*track, true));
    EXPECT_EQ(Fingers(track->events[0]), "000000");
    EXPECT_EQ(Fingers(track->events[2]), "300000");

    Track::Ptr noFingers = ChordTrack({ kC, kAm });
    noFingers->annotationMode = Track::kAnnotateWithoutFingers;
    EXPECT_TRUE(AnnotateTrack(*noFingers, false, false, false));
    EXPECT_EQ(Segments(*noFingers), (std::vector<int> { 1, 2 }));
    EXPECT_STREQ(noFingers->events[1].ChordName(), "Am");
    EXPECT_EQ(Fingers(noFingers->events[0]), "00000");
    noFingers->annotationMode = 0;
    EXPECT_TRUE(AnnotateTrack(*noFingers, true, false, false));
    EXPECT_EQ(Fingers(noFingers->events[0]), "32010"); // the open C's fingers
}

TEST(TrackAnnotators, EventNotesGoOntoAGridWholeOrNotAtAll)
{
    using namespace track_annotators_test;
    FingerGrid grid;
    ASSERT_TRUE(grid.PlaceEventNotes(track_fixtures::Shape(kC)));
    ASSERT_TRUE(grid.PlaceEventNotes(TrackEvent()));
    const FingerGrid before = grid;
    EXPECT_FALSE(grid.PlaceEventNotes(track_fixtures::Shape({ 1, x, x, x, x, 8 })));
    EXPECT_EQ(std::memcmp(&grid, &before, sizeof grid), 0);
    EXPECT_EQ(grid.baseFret, 1);
    EXPECT_TRUE(grid.InUse(1, 3));
}

TEST(TrackAnnotators, FingerTransitionCost)
{
    // Finger 1 on string 4 at fret 1, finger 3 on string 1 at fret 3; fingers 2 and 4 absent.
    FingerGrid a;
    a.baseFret = 1;
    a.cells[4][1] = 1;
    a.cells[1][3] = 3;
    EXPECT_FLOAT_EQ(FingerTransitionCost(a, a), 4.1f);
    std::vector<FingerGrid> fingered { a };
    // From no fingers at all the hand comes from far: 1.1 and every finger moves.
    EXPECT_FLOAT_EQ(FingerTransitionCost(FingerGrid(), fingered[0]), 1.1f + 8.0f);

    FingerGrid barre;
    for (int s : { 0, 4, 5 })
        ASSERT_TRUE(barre.TryPlace(s, 1));
    fingered.clear();
    barre.AssignFingers(fingered, true);
    ASSERT_EQ(fingered[0].barreFinger, 1);
    // The same barre in both grids adds nothing: only the absent fingers 2 to 4 count.
    EXPECT_FLOAT_EQ(FingerTransitionCost(fingered[0], fingered[0]), 0.1f + 3 * 2.0f);
}

TEST(TrackAnnotators, StrummedChordsGetSegmentsNamesAndFingers)
{
    using namespace track_annotators_test;
    Track::Ptr track(new Track(100));
    const std::initializer_list<int>* chords[] = { &kC, &kAm, &kF, &kG };
    int beat = 0;
    for (const auto* shape : chords)
        for (int strum = 0; strum < 4; ++strum, ++beat)
        {
            track->AddEvent(track_fixtures::Beat(600 * beat, beat));
            track->AddEvent(track_fixtures::Shape(*shape, 600 * beat));
        }
    ASSERT_TRUE(AnnotateTrack(*track, false, false, false));
    ASSERT_EQ(track->segments.size(), 4u);
    const char* names[] = { "C", "Am", "F", "G" };
    for (int c = 0; c < 4; ++c)
        for (int strum = 0; strum < 4; ++strum)
        {
            const TrackEvent& e = track->events[size_t(2 * (4 * c + strum) + 1)];
            EXPECT_EQ(e.segment, track->events[size_t(8 * c + 1)].segment) << names[c];
            EXPECT_STREQ(e.ChordName(), names[c]) << strum;
        }
    // The F barre: finger 1 across fret 1, then 2, 3 and 4 on the G, A and D strings.
    const TrackEvent& f = track->events[17];
    EXPECT_EQ(track_fixtures::Frets(f), "1 3 3 2 1 1");
    EXPECT_EQ(Fingers(f), "134211");
    for (const TrackEvent& e : track->events)
        for (const TrackNote& n : e.notes)
            EXPECT_EQ(n.finger == 0, n.fret == 0) << e.time << " string " << int(n.string);
}
