// The guitar tracker analysing its hops on the audio thread (single-threaded): the hops read the
// recognizers without the lock the panel takes every frame, and a rate change asked for from
// another thread rebuilds the set only between hops. Also run under ThreadSanitizer
// (tracker_rate_change_tsan).
#include "TrackerTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/PluckedStrings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
// Six strings 15 ms apart. The semitone taken off from k = 4 gives 40, 45, 50, 55, 59, 64, the
// open strings of a guitar. For two seconds the last note ends at 0.125 + 1.7 = 1.825 s, so the
// loop has a short rest before the next strum.
std::vector<float> Strums(double seconds)
{
    std::vector<Pluck> plucks;
    for (int k = 0; k < 6; ++k)
    {
        Pluck p;
        p.onset = 0.05 + 0.015 * k;
        p.note = 40 + 5 * k - (k >= 4 ? 1 : 0);
        p.duration = seconds - 0.3;
        plucks.push_back(p);
    }
    return RenderPlucks(plucks, 44100, seconds);
}

// One 128-sample block at a time from a looped line, through a buffer made once.
struct BlockFeed
{
    std::vector<float> line = Strums(2.0);
    SignalBuffer buffer { 128 };
    size_t at = 0;

    // The read position wraps inside the sample loop, so a block may span the end of the line and
    // the start of the next pass. Both counts are set for every block before the module reads it.
    const VoderirFrame* Next(Strandel2Module& module)
    {
        MonoBlock* mono = buffer.AsMono();
        buffer.count = 128;
        mono->count = 128;
        for (int i = 0; i < 128; ++i, at = (at + 1) % line.size())
            mono->samples[i] = line[at];
        return module.ProcessAudio(buffer, nullptr);
    }
    ~BlockFeed() { buffer.Clear(); }
};

// Looks at live voices only, for NaN or infinity in pitch or level.
bool Finite(const VoderirFrame& f)
{
    for (int i = 0; i < f.voices.LiveCount(); ++i)
        if (!std::isfinite(f.voices.voices[i].Pitch()) || !std::isfinite(f.voices.voices[i].Level()))
            return false;
    return true;
}
}

TEST(TrackerRealtime, HopsNeverWaitForThePanelsReadsOfTheRecognizers)
{
    TrackerTestAPI api;
    Strandel2Module module(api, 10, false);
    module.SetSampleRate(false, 44100, 128);
    ASSERT_TRUE(module.WaitUntilSetReady(5000));
    BlockFeed feed;
    // Eight blocks are four hops of 256 samples, run before the panel thread exists and outside
    // the watch.
    for (int b = 0; b < 8; ++b)
        feed.Next(module);

    std::atomic<bool> done { false };
    // Only the panel thread writes mostHolders, so its separate load and store lose no update.
    std::atomic<long> panelReads { 0 }, mostHolders { 0 };
    std::thread panel([&] {
        while (!done.load())
        {
            const auto primary = module.GetPrimary();
            const auto secondary = module.GetSecondary();
            if (primary != nullptr && secondary != nullptr)
                ++panelReads;
            // The slot and this copy; a hop that copied the reference would make a third.
            mostHolders = std::max(mostHolders.load(), long(primary.use_count()));
        }
    });
    // The measurement starts once the panel has really read both recognizers; otherwise the hops
    // could be over before there was anything to contend with.
    while (panelReads.load() == 0)
        std::this_thread::yield();
    long locks = 0, waits = 0, failed = 0, voices = 0;
    {
        // The watch covers the block loop alone, and its counters are copied out before the scope
        // ends. The loop feeds 192000 samples, about 4.4 s, so the strum is struck more than once.
        allocation_counter::ScopedAllocationWatch watch;
        for (int b = 0; b < 1500; ++b) // 750 hops
            voices += feed.Next(module)->voices.LiveCount();
        locks = watch.Locks(), waits = watch.Waits(), failed = watch.FailedTryLocks();
    }
    done = true;
    panel.join();
    EXPECT_EQ(locks, 0);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(waits, 0) << "a spinning slot lock yields when the panel holds it";
    EXPECT_EQ(mostHolders.load(), 2) << "the hops take no reference of their own, so no slot lock";
    // Guards against an empty pass: hops that did no tracking would take no locks either.
    EXPECT_GT(voices, 0) << "the hops tracked the strum";
}

TEST(TrackerRealtime, ARateChangeFromAnotherThreadRebuildsOnlyBetweenHops)
{
    TrackerTestAPI api;
    Strandel2Module module(api, 10, false);
    module.SetSampleRate(false, 44100, 128);
    ASSERT_TRUE(module.WaitUntilSetReady(5000));
    std::atomic<bool> done { false }, finite { true };
    std::atomic<long> blocks { 0 };
    // The feed is built and used on this thread alone. Its audio stays at 44100 Hz while the
    // module switches to 48000, so the pitches are not comparable and only their finiteness is
    // checked.
    std::thread audio([&] {
        BlockFeed feed;
        while (!done.load())
        {
            if (!Finite(*feed.Next(module)))
                finite = false;
            ++blocks;
        }
    });
    for (int change = 0; change < 40; ++change)
    {
        // Even changes go to 48000 and odd ones to 44100, so the last, number 39, leaves 44100 for
        // the checks at the end.
        const int rate = change % 2 == 0 ? 48000 : 44100;
        module.SetSampleRate(false, rate, 128);
        // One 20-second deadline covers both waits of this change.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (module.GetBuiltRate() != rate && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        ASSERT_EQ(module.GetBuiltRate(), rate);
        // Eight more blocks, or four hops, run on the rebuilt set before the next change is asked
        // for.
        const long now = blocks.load();
        while (blocks.load() < now + 8 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    }
    done = true;
    audio.join();
    EXPECT_TRUE(finite.load());
    EXPECT_EQ(module.GetBuiltRate(), 44100);
    EXPECT_NEAR(module.GetDFT().SampleRate(), 44100.0, 0.5);
}
