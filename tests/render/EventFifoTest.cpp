// The key queue between the message thread and the frame: drop-oldest when full, and a writer
// racing a reader (also built alone under ThreadSanitizer).
#include "render/EventFifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    KeyEvent Key (int code) { return { code, 0, 0 }; }

    std::vector<int> Drain (EventFifo& fifo)
    {
        std::vector<int> codes;
        for (KeyEvent k; fifo.Pop (k);)
            codes.push_back (k.keyCode);
        return codes;
    }

    // Pushes `count` numbered keys while the reader drains; with `keepRoom` the writer never lets
    // more than 99 wait. Answers what the reader received.
    std::vector<int> Race (int count, bool keepRoom)
    {
        EventFifo fifo;
        std::atomic<bool> done { false };
        std::vector<int> received;
        received.reserve ((size_t) count);
        std::thread reader ([&] {
            for (;;)
            {
                const bool finished = done.load();
                for (KeyEvent k; fifo.Pop (k);)
                    received.push_back (k.keyCode);
                if (finished && fifo.GetNumReady() == 0)
                    return;
                std::this_thread::yield();
            }
        });
        for (int i = 0; i < count; ++i)
        {
            while (keepRoom && fifo.GetNumReady() >= EventFifo::capacity - 1)
                std::this_thread::yield();
            EXPECT_TRUE (fifo.Push (Key (i)));
        }
        done = true;
        reader.join();
        return received;
    }
}

TEST (EventFifo, AFullQueueDropsItsOldestKey)
{
    EventFifo fifo;
    for (int i = 0; i < 99; ++i)
        ASSERT_TRUE (fifo.Push (Key (i)));
    EXPECT_EQ (fifo.GetNumReady(), 99);
    EXPECT_TRUE (fifo.Push (Key (99)));
    const std::vector<int> codes = Drain (fifo);
    ASSERT_EQ (codes.size(), 99u);
    EXPECT_EQ (codes.front(), 1);
    EXPECT_EQ (codes.back(), 99);
    EXPECT_TRUE (Drain (fifo).empty());
}

TEST (EventFifo, EveryKeyArrivesOnceInOrderWhileAReaderDrains)
{
    const std::vector<int> received = Race (20000, true);
    ASSERT_EQ (received.size(), 20000u);
    for (size_t i = 0; i < received.size(); ++i)
        ASSERT_EQ (received[i], (int) i);
}

TEST (EventFifo, AnOverrunDropsOnlyOlderKeys)
{
    const std::vector<int> received = Race (20000, false);
    ASSERT_FALSE (received.empty());
    for (size_t i = 1; i < received.size(); ++i)
        ASSERT_LT (received[i - 1], received[i]);  // never twice, never out of order
    EXPECT_EQ (received.back(), 19999);  // the newest key is never the one dropped
}
