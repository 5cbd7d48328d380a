/*
 * Tests a bounded queue of notices, first alone on one thread and then with four producers against
 * one reader. The first test fixes what happens to order, long text, null text and a full queue.
 * The second relies on every push ending up either received or counted as dropped.
 */
#include "engine/AudioNoticeQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

TEST(AudioNoticeQueue, KeepsOrderCutsTextAndDropsWhenFull)
{
    BoundedNoticeQueue<4> queue;
    const std::string longText(1000, 'x');
    EXPECT_TRUE(queue.Push(AudioNotice::Kind::message, "first", 0, 3));
    EXPECT_TRUE(queue.Push(AudioNotice::Kind::coded, nullptr, 7, -1, 42));
    // Only kTextBytes - 1 of the 1000 characters come out again, which leaves room for the
    // terminator.
    EXPECT_TRUE(queue.Push(AudioNotice::Kind::logLine, longText.c_str()));
    EXPECT_TRUE(queue.Push(AudioNotice::Kind::logLine, "fourth"));
    EXPECT_FALSE(queue.Push(AudioNotice::Kind::logLine, "dropped"));
    EXPECT_EQ(queue.DroppedCount(), 1u);

    AudioNotice n;
    ASSERT_TRUE(queue.Pop(n));
    EXPECT_EQ(n.kind, AudioNotice::Kind::message);
    EXPECT_STREQ(n.text, "first");
    EXPECT_EQ(n.slot, 3);
    ASSERT_TRUE(queue.Pop(n));
    EXPECT_EQ(n.code, 7);
    EXPECT_EQ(n.value, 42);
    EXPECT_STREQ(n.text, "");
    ASSERT_TRUE(queue.Pop(n));
    EXPECT_EQ(std::string(n.text), std::string(AudioNotice::kTextBytes - 1, 'x'));
    ASSERT_TRUE(queue.Pop(n));
    EXPECT_STREQ(n.text, "fourth");
    EXPECT_FALSE(queue.Pop(n));
    EXPECT_TRUE(queue.Push(AudioNotice::Kind::logLine, "again")); // room again after draining
}

TEST(AudioNoticeQueue, ProducersAndAReaderLoseNothingButDrops)
{
    AudioNoticeQueue queue;
    constexpr int perThread = 20000;
    std::atomic<int> received { 0 };
    std::atomic<bool> done { false };
    // Starting at -1 lets value 0 count as rising. A drop leaves a gap in a producer's values, so
    // the reader checks for a rise and not for the next number.
    std::vector<int> lastSeen(4, -1);
    bool ordered = true;
    std::thread reader([&] {
        AudioNotice n;
        for (;;)
        {
            // The flag is read before draining. Read afterwards, it could turn true between the
            // last failed Pop and the check, and notices pushed in that gap would be left behind.
            const bool finished = done.load();
            while (queue.Pop(n))
            {
                if (n.value <= lastSeen[(size_t) n.slot]) ordered = false;
                lastSeen[(size_t) n.slot] = n.value;
                ++received;
            }
            if (finished) break;
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) queue.Push(AudioNotice::Kind::logLine, "x", 0, t, i);
        });
    for (auto& w : writers) w.join();
    done = true;
    reader.join();
    EXPECT_TRUE(ordered); // each producer's notices arrive in the order it pushed them
    EXPECT_EQ((uint32_t) received.load() + queue.DroppedCount(), 4u * perThread);
}
