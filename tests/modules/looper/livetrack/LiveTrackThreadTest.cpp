// The live track's thread "LiveTrack": it takes finished notes and commands from the two queues,
// counts every command and undo, sleeps while idle, and a destroyed track waits for it.
#include "modules/looper/livetrack/LiveTrackCommands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace live_track_thread
{
// Waits up to two seconds for the condition.
template <typename Condition>
bool Eventually(Condition&& condition)
{
    for (int i = 0; i < 400 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return condition();
}

// A command that counts its runs and its destruction, and may take its time.
class CountingCommand : public LiveTrack::Command
{
public:
    CountingCommand(LiveTrack& t, std::atomic<int>& done, std::atomic<int>& gone, int ms = 0)
        : Command(t), runs(done), destroyed(gone), sleepMs(ms)
    {
    }
    ~CountingCommand() override { ++destroyed; }
    void Do() override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
        ++runs;
    }
    void Undo() override {}

private:
    std::atomic<int>& runs;
    std::atomic<int>& destroyed;
    int sleepMs;
};

LiveTrackNote Finished(int32_t onset, int32_t midi, int32_t level)
{
    LiveTrackNote n;
    n.onset = n.gridTime = onset;
    n.note = midi;
    n.level = level;
    n.length = 12;
    n.fixed = -1;
    return n;
}
} // namespace live_track_thread

using namespace live_track_thread;

TEST(LiveTrackThread, DrainsNotesAndCommandsAndCountsEachCommand)
{
    LiveTrack track;
    track.StartThread();
    ASSERT_TRUE(track.QueueNote(Finished(300, 52, 40)));
    ASSERT_TRUE(track.QueueNote(Finished(100, 55, 0))); // no level: never inserted
    ASSERT_TRUE(track.QueueNote(Finished(200, 57, 41)));
    ASSERT_TRUE(track.PasteChord(ChordVoicing(nullptr, -1, 3, 2, 0, 1, 0), 1000));
    ASSERT_TRUE(track.RequestUndo());
    ASSERT_TRUE(track.PasteChord(ChordVoicing(nullptr, 0, 2, 2, 1, 0, 0), 2000));
    ASSERT_TRUE(Eventually([&] { return track.GetExecutedCommands() == 3; }));
    const juce::ScopedLock sl(track.GetLock());
    ASSERT_EQ(track.NumNotes(), 8); // two recorded, the E chord's six
    EXPECT_EQ(track.Notes()[0].onset, 200);
    EXPECT_EQ(track.Notes()[0].fixed, 0); // a recorded note's string is not the user's
    EXPECT_EQ(track.Notes()[1].onset, 300);
    EXPECT_EQ(track.Notes()[2].onset, 2000);
    EXPECT_EQ(track.GetUndoStackSize(), 1);
}

TEST(LiveTrackThread, ADestroyedTrackWaitsForItsCommandAndFreesWhatIsQueued)
{
    std::atomic<int> runs { 0 }, destroyed { 0 };
    {
        LiveTrack track;
        track.StartThread();
        ASSERT_TRUE(track.QueueCommand(new CountingCommand(track, runs, destroyed, 300)));
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // it is running now
        for (int i = 0; i < 200; ++i) // more than the queue holds: the oldest go unrun
            track.QueueCommand(new CountingCommand(track, runs, destroyed));
        for (int i = 0; i < 1000; ++i)
            track.QueueNote(Finished(i, 40 + i % 40, 50));
    }
    EXPECT_EQ(destroyed, 201);
    EXPECT_GE(runs, 1); // the long command ran to its end
}

TEST(LiveTrackThread, AFullCommandQueueLetsItsOldestGoUnrun)
{
    std::atomic<int> runs { 0 }, destroyed { 0 };
    LiveTrack track; // no thread: the queue fills
    for (int i = 0; i < 130; ++i)
        ASSERT_TRUE(track.QueueCommand(new CountingCommand(track, runs, destroyed)));
    EXPECT_EQ(destroyed, 0); // dropped commands wait for the reader's thread
    track.DrainCommands();
    EXPECT_EQ(runs, 128);
    EXPECT_EQ(destroyed, 2); // the two dropped ones; the executed stay on the undo stack
    EXPECT_EQ(track.GetExecutedCommands(), 128);
    EXPECT_EQ(track.GetUndoStackSize(), 128);
}
