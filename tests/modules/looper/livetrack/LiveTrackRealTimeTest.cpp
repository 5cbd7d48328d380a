// The live track's audio-thread step: no allocation, lock or wait while it records and plays back,
// also with the note lock held by another thread every other block; and frames with any values
// record and play nothing out of range.
#include "LiveTrackFrames.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace live_track_frames;

namespace live_track_real_time
{
// Holds the track's note lock on its own thread while asked to.
class LockHolder
{
public:
    // The thread starts at once but leaves the note lock alone until Hold(true) asks for it.
    explicit LockHolder(LiveTrack& t) : track(t)
    {
        thread = std::thread([this] {
            while (!stop.load())
            {
                if (!wanted.load())
                {
                    // The scoped lock of the round before is released by now, so Hold(false)
                    // returns only once this thread has let go of the lock.
                    held.store(false);
                    std::this_thread::yield();
                    continue;
                }
                const juce::ScopedLock sl(track.GetLock());
                held.store(true);
                while (wanted.load() && !stop.load())
                    std::this_thread::yield();
            }
        });
    }
    // stop ends both loops, so the lock is released before the join, and the thread is gone before
    // the atomics it reads are destroyed.
    ~LockHolder()
    {
        stop.store(true);
        thread.join();
    }
    // Spins until the holder thread has followed. A caller that owns the note lock itself must not
    // ask for true: the holder could not take the lock and this loop would not end.
    void Hold(bool on)
    {
        wanted.store(on);
        while (held.load() != on)
            std::this_thread::yield();
    }

private:
    LiveTrack& track;
    std::atomic<bool> wanted { false }, held { false }, stop { false };
    std::thread thread;
};

// A take of 2000 notes, a few of them sounding at any time.
void InsertTake(LiveTrack& track)
{
    const juce::ScopedLock sl(track.GetLock());
    // Onsets lie 7 ms apart and the longest note lasts 44 frames, about 128 ms. A MIDI note comes
    // back only after 80 notes, 560 ms, so no note overlaps its own repeat.
    for (int i = 0; i < 2000; ++i)
    {
        LiveTrackNote n;
        n.onset = n.gridTime = i * 7;
        n.note = 30 + i % 80;
        n.level = 50;
        n.length = 5 + i % 40;
        track.InsertNote(n);
    }
}

struct Counts
{
    long allocations = 0, locks = 0, waits = 0;
};

// Sixteen voices whose notes change now and then.
void StepSixteen(FrameFeed& feed, int block)
{
    VoderirFrame::VoiceVector next;
    for (int v = 0; v < VoderirFrame::maxVoices; ++v)
    {
        // Voice v gets a new id every 7 + v blocks: voice 0 at blocks 7, 14 and so on. In 600
        // blocks the quotient reaches 85 at most, so the ids of two voices, 1000 apart, cannot
        // meet.
        const int id = 5000 + v * 1000 + block / (7 + v);
        const VoderirFrame::Voice* before = feed.frame.voices.FindVoice(id);
        VoderirFrame::Voice voice = before != nullptr ? *before : VoderirFrame::Voice(id, 40 + v * 2, 60.0f, float(40 + v * 2), false, 0);
        if (before != nullptr)
            voice.Update(float(voice.note), 60.0f + float(v), 0.5f, kFrameMs);
        next.AddVoice(voice);
    }
    // Replaced only after the loop, as FindVoice looks for each id in the block before.
    feed.frame.voices = next;
}
} // namespace live_track_real_time

using namespace live_track_real_time;

TEST(LiveTrackRealTime, UpdateNeverAllocatesLocksOrWaitsRecordingOrPlaying)
{
    LiveTrack track;
    track.SetTempo(100);
    InsertTake(track);
    LockHolder holder(track);
    FrameFeed feed(track);
    feed.frame.controllers.assign(64, { 1, 64 }); // the track's follower frame copies them every block
    Counts counts;
    const auto run = [&](int blocks, bool record) {
        for (int b = 0; b < blocks; ++b)
        {
            holder.Hold(b % 2 == 1);
            if (record)
                StepSixteen(feed, b);
            else
                feed.frame.voices.Clear(); // the player mutes the live input during playback
            // Begins after the lock handshake and the frame's set-up, so that the counts are those
            // of Update alone.
            allocation_counter::ScopedAllocationWatch watch;
            track.Update(feed.frame);
            counts.allocations += watch.Count();
            counts.locks += watch.Locks();
            counts.waits += watch.Waits();
        }
        // An even number of blocks ends with the lock held; InsertTake below would wait for it
        // forever.
        holder.Hold(false);
    };
    {
        const juce::ScopedLock control(track.GetControlLock());
        track.StartRecording(); // clears the take: recording first, then a take to play
        track.Seek(0);          // past the count-in, so the notes are kept
    }
    // 600 blocks last about 1741 ms, less than the 2400 ms count-in at 100 bpm: without the seek
    // the whole recording would lie before 0.
    run(600, true);
    {
        const juce::ScopedLock control(track.GetControlLock());
        track.Stop();
    }
    // No thread was started on this track, so the test moves the queued notes into the list
    // itself, after Stop has queued those still open.
    track.DrainNotes();
    InsertTake(track);
    {
        const juce::ScopedLock control(track.GetControlLock());
        track.Seek(0);
        track.Play();
    }
    int mostVoices = 0;
    // The voices are sampled once a round, every 580 ms or so; the five rounds cover about 2.9 s
    // of a 14 s take, so playback does not run out of notes.
    for (int round = 0; round < 5; ++round)
    {
        run(200, false);
        mostVoices = std::max(mostVoices, feed.frame.voices.numVoices);
    }
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.locks, 0);
    EXPECT_EQ(counts.waits, 0);
    EXPECT_GT(track.NumNotes(), 2000); // the recording reached the list
    EXPECT_GT(mostVoices, 8);
}

TEST(LiveTrackRealTime, FramesWithAnyValuesRecordAndPlayNothingOutOfRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float values[] = { nan, inf, -inf, 0.0f, -1.0f, 1e30f, 80.0f };
    const int notes[] = { 0, 127, -1, 128, 100000, -100000, 64, 40 };
    const int counts[] = { -3, 0, 16, 17, 100000, INT32_MIN };
    LiveTrack track;
    {
        const juce::ScopedLock control(track.GetControlLock());
        track.SetTempo(100);
        track.StartRecording();
        track.Seek(0);
    }
    VoderirFrame frame;
    int k = 0;
    const auto fill = [&](int block) {
        // Every ninth block takes its length from the list: NaN at block 0, infinity at 9, 80 ms
        // at 54, then NaN again at 63.
        frame.durationInMs = block % 9 == 0 ? values[size_t(block / 9) % std::size(values)] : kFrameMs;
        for (int v = 0; v < VoderirFrame::maxVoices; ++v)
        {
            auto& voice = frame.voices.voices[v];
            voice.id = 1 + (k++ % 40);
            // Eight notes against seven pitch values: as v + block runs through 56 steps, each
            // note meets each value.
            voice.note = notes[size_t(v + block) % std::size(notes)];
            voice.age = (block + v) % 5;
            voice.pitchHistory.values[0] = values[size_t(v + block) % std::size(values)];
            // Runs from -10 to 29, so the index is also negative at times.
            voice.levelHistory.index = (block * 3 + v) % 40 - 10;
            for (auto& level : voice.levelHistory.values)
                level = values[size_t(v * 3 + block) % std::size(values)];
        }
        // The count is set apart from the voices filled above, so it may be negative or claim more
        // than the array holds.
        frame.voices.numVoices = counts[size_t(block) % std::size(counts)];
    };
    for (int block = 0; block < 400; ++block)
    {
        fill(block);
        track.Update(frame);
    }
    track.Stop();
    track.DrainNotes();
    {
        const juce::ScopedLock control(track.GetControlLock());
        track.Play();
    }
    for (int block = 0; block < 400; ++block)
    {
        fill(block);
        // Leaves the odd durations and old voice data in place but no live voice, so the voices
        // counted after Update are those played back.
        frame.voices.numVoices = 0;
        track.Update(frame);
        ASSERT_LE(frame.voices.numVoices, VoderirFrame::maxVoices);
        for (int i = 0; i < frame.voices.numVoices; ++i)
        {
            const auto& v = frame.voices.voices[i];
            ASSERT_TRUE(v.note > 0 && v.note < 128) << v.note;
            ASSERT_TRUE(std::isfinite(v.Level()) && std::isfinite(v.Pitch()));
        }
        // A NaN that once got into the position would stay in every later sum, so this is checked
        // after each block.
        ASSERT_TRUE(std::isfinite(track.GetPosition()));
        ASSERT_TRUE(std::isfinite(track.GetFrameLength()) && track.GetFrameLength() > 0.0f);
    }
    const juce::ScopedLock sl(track.GetLock());
    // With an empty list the loop below would pass without checking anything.
    EXPECT_GT(track.NumNotes(), 0);
    for (const auto& n : track.Notes())
    {
        EXPECT_TRUE(n.note > 0 && n.note < 128) << n.note;
        EXPECT_GE(n.level, 1);
        // Levels of 1e30 and infinity do not fit a 32-bit integer; this bound lies below its
        // maximum of 2147483647.
        EXPECT_LE(n.level, 1000000000);
    }
}
