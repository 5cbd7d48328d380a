// The live track's recorder, frame by frame: which voices become notes with which onset, level
// and length, the note queries, the tempo grid, and the playback of a take into the frame.
#include "LiveTrackFrames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace live_track_frames;

namespace live_track_recorder
{
// A recording track (its thread not started: the test drains the queue itself) at a position.
struct Recorder
{
    explicit Recorder(int32_t at = 0)
    {
        const juce::ScopedLock control(track.GetControlLock());
        track.SetTempo(100);
        track.StartRecording();
        track.Seek(at);
    }
    std::vector<LiveTrackNote> Take()
    {
        track.DrainNotes();
        const juce::ScopedLock sl(track.GetLock());
        return track.Notes();
    }
    LiveTrack track;
    FrameFeed feed { track };
};

LiveTrackNote Stored(int32_t onset, int32_t midi, int32_t length = 10, uint8_t dropped = 0)
{
    LiveTrackNote n;
    n.onset = n.gridTime = onset;
    n.note = midi;
    n.level = 50;
    n.length = length;
    n.dropped = dropped;
    return n;
}
} // namespace live_track_recorder

using namespace live_track_recorder;

TEST(LiveTrackRecorder, OnlyVoicesHeldPastTheirFirstFrameFromZeroOnBecomeNotes)
{
    {
        // Begun and ended within one frame before 0: nothing.
        Recorder r(-3);
        r.feed.Step({ { 1, 52 } });
        r.feed.Silence(3);
        EXPECT_TRUE(r.Take().empty());
    }
    {
        // Begun in the count-in and held past 0: still not kept, unless a stop flushes it.
        Recorder r(-20);
        r.feed.Step({ { 1, 52 } });
        for (int i = 0; i < 10; ++i)
            r.feed.Step({ { 1, 52 } });
        r.feed.Silence(1);
        r.feed.Step({ { 2, 55 } });
        r.feed.Step({ { 2, 55 } });
        r.track.Stop();
        const auto take = r.Take();
        ASSERT_EQ(take.size(), 1u);
        EXPECT_EQ(take[0].note, 55);
        EXPECT_TRUE(r.track.IsPurgeRequested());
        EXPECT_DOUBLE_EQ(r.track.GetPosition(), 0.0);
    }
    {
        // One frame: length 1, level 0, queued but never inserted.
        Recorder r(100);
        r.feed.Step({ { 1, 60 } });
        ASSERT_NE(r.track.OpenNote(60), nullptr);
        EXPECT_EQ(r.track.OpenNote(60)->length, 1);
        EXPECT_EQ(r.track.OpenNote(60)->level, 0);
        r.feed.Silence(1);
        EXPECT_EQ(r.track.OpenNote(60), nullptr);
        EXPECT_TRUE(r.Take().empty());
    }
    {
        // Three frames: onset at its first frame, level at its second, length in frames.
        Recorder r(100);
        r.feed.Step({ { 1, 60, 40.0f } });
        r.feed.Step({ { 1, 60, 71.4f } });
        r.feed.Step({ { 1, 60, 90.0f } });
        r.feed.Silence(1);
        const auto take = r.Take();
        ASSERT_EQ(take.size(), 1u);
        EXPECT_EQ(take[0].onset, 100);
        EXPECT_EQ(take[0].gridTime, 100);
        EXPECT_EQ(take[0].level, 71);
        EXPECT_EQ(take[0].length, 3);
        EXPECT_EQ(take[0].string, -1);
        EXPECT_EQ(take[0].fixedString, -1);
    }
}

TEST(LiveTrackRecorder, TwoVoicesOfOneMidiNoteShareItsOpenNote)
{
    Recorder r(0);
    r.feed.Step({ { 1, 52 } });
    r.feed.Step({ { 1, 52 } });
    const int32_t second = int32_t(std::floor(r.track.GetPosition() + 0.5));
    r.feed.Step({ { 1, 52 }, { 2, 52 } }); // the second start overwrites the first
    ASSERT_NE(r.track.OpenNote(52), nullptr);
    EXPECT_EQ(r.track.OpenNote(52)->onset, second);
    r.feed.Step({ { 1, 52 }, { 2, 52 } });
    r.feed.Step({ { 2, 52 } }); // the first ends: the shared note goes with it
    EXPECT_EQ(r.track.OpenNote(52), nullptr);
    const auto take = r.Take();
    ASSERT_EQ(take.size(), 1u);
    EXPECT_EQ(take[0].onset, second);
}

TEST(LiveTrackRecorder, SeekAndQueriesFindNotesByOnsetOrGridTime)
{
    LiveTrack track;
    {
        const juce::ScopedLock sl(track.GetLock());
        // Equal onsets keep their arrival order; a later insert with that onset goes after them.
        for (const auto& n : { Stored(100, 40), Stored(200, 50), Stored(100, 41), Stored(300, 60, 10, 1), Stored(100, 42) })
            track.InsertNote(n);
        ASSERT_EQ(track.NumNotes(), 5);
        const int order[] = { 40, 41, 42, 50, 60 };
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(track.Notes()[size_t(i)].note, order[i]);
    }
    const struct
    {
        int32_t seek;
        int playIndex;
    } seeks[] = { { 99, -1 }, { 100, 2 }, { 250, 3 }, { 5000, 3 } }; // the last note is dropped
    for (const auto& c : seeks)
    {
        track.Seek(c.seek);
        EXPECT_EQ(track.GetPlayIndex(), c.playIndex) << c.seek;
    }

    const juce::ScopedLock sl(track.GetLock());
    EXPECT_EQ(track.FirstNoteAtOrAfter(150, false, false), 3);
    EXPECT_EQ(track.FirstNoteAtOrAfter(250, false, false), 5); // only a dropped note lies after
    EXPECT_EQ(track.FirstNoteAtOrAfter(250, true, false), 4);
    EXPECT_EQ(track.LastNoteAtOrBefore(99, false, false), -1);
    EXPECT_EQ(track.LastNoteAtOrBefore(1 << 30, true, false), 4);
    EXPECT_EQ(track.LowerBound(101, 0, 4, false), 3);
    EXPECT_EQ(track.NearestNote(160, false, false, false), 3); // 40 from 200, 60 from 100
    EXPECT_EQ(track.NearestNote(140, false, false, false), 2);
    EXPECT_EQ(track.NearestNote(150, false, false, false), 3); // a tie goes to the later note
    EXPECT_EQ(track.NearestNote(250, true, false, false), -1);
    EXPECT_EQ(track.NearestNote(250, false, false, false), 3);
    EXPECT_EQ(track.NearestNote(INT32_MIN, false, false, false), 0);
    std::vector<LiveTrackNote*> found;
    track.CollectNotesInRange(100, 300, false, found);
    EXPECT_EQ(found.size(), 4u);
    found.clear();
    EXPECT_EQ(track.CollectOnsetGroup(0, found), 3);
    EXPECT_EQ(found.size(), 3u);
    EXPECT_EQ(track.CollectOnsetGroup(5, found), 5); // past the end: nothing
    EXPECT_TRUE(track.EraseNote(Stored(100, 41)));
    EXPECT_FALSE(track.EraseNote(Stored(100, 41)));
    EXPECT_EQ(track.NumNotes(), 4);
}

TEST(LiveTrackRecorder, TheTempoSetsTheSixteenthAndTheCountIn)
{
    const struct
    {
        int32_t bpm;
        float sixteenth;
        int32_t countIn;
    } cases[] = { { 120, 125.0f, -2000 }, { 100, 150.0f, -2400 }, { 0, 15000.0f, -240000 }, { -7, 15000.0f, -240000 } };
    for (const auto& c : cases)
    {
        LiveTrack track;
        {
            const juce::ScopedLock sl(track.GetLock());
            track.InsertNote(Stored(10, 40));
        }
        track.SetTempo(c.bpm);
        EXPECT_FLOAT_EQ(track.GetSixteenth(), c.sixteenth) << c.bpm;
        EXPECT_EQ(track.NumNotes(), 0);
        track.StartRecording();
        EXPECT_DOUBLE_EQ(track.GetPosition(), double(c.countIn)) << c.bpm;
        EXPECT_TRUE(track.IsRecording());
        EXPECT_TRUE(track.IsRunning());
    }
}

TEST(LiveTrackRecorder, ATakePlaysBackEachNoteFromItsOnsetForItsLengthWithinABlock)
{
    LiveTrack track;
    const struct
    {
        int32_t onset, midi, frames;
    } take[] = { { 0, 52, 20 }, { 40, 57, 10 }, { 120, 64, 30 } };
    {
        const juce::ScopedLock sl(track.GetLock());
        for (const auto& n : take)
            track.InsertNote(Stored(n.onset, n.midi, n.frames));
    }
    track.Seek(0);
    track.Play();
    FrameFeed feed(track);
    // Note -> the ends of the first and the last block it sounded in.
    std::map<int, std::pair<double, double>> heard;
    std::map<int, int> ids;
    for (int block = 0; block < 100; ++block)
    {
        feed.Step({});
        const double blockEnd = track.GetPosition();
        for (int i = 0; i < feed.frame.voices.numVoices; ++i)
        {
            const auto& v = feed.frame.voices.voices[i];
            if (heard.count(v.note) == 0)
            {
                heard[v.note] = { blockEnd, blockEnd };
                ids[v.note] = v.id;
                EXPECT_EQ(v.age, 1) << v.note;
            }
            heard[v.note].second = blockEnd;
            EXPECT_EQ(v.id, ids[v.note]) << "one voice for the whole note";
        }
    }
    for (const auto& n : take)
    {
        ASSERT_EQ(heard.count(n.midi), 1u) << n.midi;
        const double end = n.onset + n.frames * double(kFrameMs);
        // It starts in the block that holds its onset and ends in the block that holds its end.
        EXPECT_LE(heard[n.midi].first - kFrameMs, double(n.onset)) << n.midi;
        EXPECT_GE(heard[n.midi].first, double(n.onset)) << n.midi;
        EXPECT_LE(heard[n.midi].second, end) << n.midi;
        EXPECT_GT(heard[n.midi].second + kFrameMs + 1e-6, end) << n.midi;
    }
    EXPECT_EQ(track.GetPlayIndex(), 2);
    track.Stop();
    EXPECT_EQ(track.GetOutputFrame().voices.numVoices, 0);
}
