// A thread hands plain data to another by writing it and posting; the woken thread reads it. The
// semaphore orders the two, but the sanitizer knows that only if it sees the order, and a timed
// wait goes through a call it does not intercept.
#include "platform/WakeSignal.h"

#include <gtest/gtest.h>

#include <thread>

TEST(WakeSignalOrder, DataWrittenBeforeAPostIsSeenAfterTheWaitItEnds)
{
    for (const int timeoutMs : { -1, 5000 })
    {
        strandel::platform::WakeSignal wanted, done;
        int handed = 0; // plain on purpose: the signals are the only order between the threads
        int seen = 0;
        std::thread worker([&] {
            for (int round = 1; round <= 200; ++round)
            {
                ASSERT_TRUE(wanted.Wait(timeoutMs));
                seen = handed;
                done.Post();
            }
        });
        for (int round = 1; round <= 200; ++round)
        {
            handed = round;
            wanted.Post();
            ASSERT_TRUE(done.Wait(timeoutMs));
            ASSERT_EQ(seen, round) << "timeout " << timeoutMs;
        }
        worker.join();
    }
}
