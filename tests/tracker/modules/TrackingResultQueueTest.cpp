/*
 * Checks the queue that carries tracking results, first on one thread for capacity and order, then
 * with a writer and a reader at once. Both tests use frames from Numbered(), whose controller list
 * follows from the frame's number, so a mixed-up frame can be recognised.
 */
#include "tracker/modules/TrackingResultQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Frame 7 holds two pairs of (7, 7), frame 5 none.
VoderirFrame Numbered(int n)
{
    VoderirFrame f;
    f.programChange = n;
    f.controllers.assign(size_t(n % 5), { n, n });
    return f;
}
}

TEST(TrackingResultQueue, HoldsSevenAndPushDropsTheOldest)
{
    TrackingResultQueue queue;
    std::vector<VoderirFrame> frames;
    for (int i = 1; i <= 8; ++i)
        frames.push_back(Numbered(i));
    // Write() refuses what does not fit, so frame 8 is lost here, whereas Push() below gives up
    // frame 1 instead.
    EXPECT_EQ(queue.Write(frames.data(), 8), 7);
    VoderirFrame out;
    EXPECT_EQ(queue.Read(&out, 1), 1);
    EXPECT_EQ(out.programChange, 1);
    VoderirFrame rest[8];
    EXPECT_EQ(queue.Read(rest, 8), 6);
    EXPECT_EQ(rest[5].programChange, 7);
    EXPECT_EQ(queue.Read(&out, 1), 0);

    for (const auto& f : frames)
        EXPECT_TRUE(queue.Push(&f));
    EXPECT_EQ(queue.NumReady(), 7);
    for (int expected = 2; expected <= 8; ++expected)
    {
        ASSERT_EQ(queue.Read(&out, 1), 1);
        EXPECT_EQ(out.programChange, expected);
        // The same out is reused, so its list must also shrink: from four entries at frame 4 to
        // none at frame 5.
        EXPECT_EQ(out.controllers.size(), size_t(expected % 5));
    }
}

// A fast writer that keeps the queue full against a reader: every result arrives at most once
// and in order, whole.
TEST(TrackingResultQueue, PushAgainstAConcurrentReaderDeliversEachResultAtMostOnce)
{
    TrackingResultQueue queue;
    constexpr int total = 20000;
    std::atomic<bool> done { false };
    std::thread writer([&] {
        for (int i = 1; i <= total; ++i)
        {
            const VoderirFrame f = Numbered(i);
            queue.Push(&f);
        }
        done = true;
    });
    int last = 0, received = 0;
    bool whole = true;
    VoderirFrame out;
    // The order of the tests matters: once done is seen, no push can follow, so an empty queue is
    // final.
    while (! done || queue.NumReady() > 0)
        while (queue.Read(&out, 1) == 1)
        {
            EXPECT_GT(out.programChange, last);
            whole = whole && out.controllers.size() == size_t(out.programChange % 5)
                    && (out.controllers.empty() || out.controllers[0].first == out.programChange);
            last = out.programChange;
            ++received;
        }
    writer.join();
    EXPECT_TRUE(whole);
    EXPECT_GT(received, 0);
    EXPECT_LE(received, total);
    // Push() drops from the old end, so the newest frame must arrive however many were lost.
    EXPECT_EQ(last, total);
}
