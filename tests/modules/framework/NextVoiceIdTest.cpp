/*
 * Checks that NextVoiceId is a counter that starts at 1001 and can be incremented from several
 * threads without losing or repeating a value. The start value is read in a separate process,
 * while the thread test works relative to whatever value it finds.
 */
#include "modules/framework/NextVoiceId.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

TEST (NextVoiceId, StartsAt1001InAFreshProcess)
{
    // Other tests of this program may already have taken ids: ask a fresh copy of the program.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT ({ std::exit (NextVoiceId.load() == 1001 ? 0 : 1); }, testing::ExitedWithCode (0), "");
}

TEST (NextVoiceId, HandsOutEveryIdOnceAcrossThreads)
{
    constexpr int numThreads = 4;
    constexpr int idsPerThread = 20000;
    const int first = NextVoiceId.load();

    // Sized before the threads start, so each thread appends to its own inner vector and no lock
    // is needed.
    std::vector<std::vector<int>> taken (numThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&taken, t]
        {
            for (int i = 0; i < idsPerThread; ++i)
                taken[static_cast<size_t> (t)].push_back (NextVoiceId++);
        });
    for (auto& thread : threads)
        thread.join();

    std::vector<int> all;
    for (const auto& ids : taken)
        all.insert (all.end(), ids.begin(), ids.end());
    std::sort (all.begin(), all.end());
    EXPECT_EQ (std::adjacent_find (all.begin(), all.end()), all.end()) << "an id was handed out twice";
    EXPECT_EQ (all.front(), first);
    // 80000 ids without a duplicate between these two ends leave no gap: from 1001 the last is
    // 81000.
    EXPECT_EQ (all.back(), first + numThreads * idsPerThread - 1);
    EXPECT_EQ (NextVoiceId.load(), first + numThreads * idsPerThread);
}
