// The hand-over between writer threads and the audio side: a replaced object lives exactly as long
// as a reading that may have seen it, dies on a writer thread, and the audio side's readings take
// no lock, allocate nothing and never wait, however busy the writers are.
#include "engine/AudioHandOver.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace audio_hand_over_test
{
std::atomic<std::thread::id> readerThread {};
std::atomic<int> destroyedOnReader { 0 };

struct Tracked
{
    explicit Tracked(int v, std::atomic<int>* d = nullptr) : value(v), destroyed(d) {}
    ~Tracked()
    {
        value = -1;
        if (destroyed != nullptr)
            ++*destroyed;
        if (std::this_thread::get_id() == readerThread.load())
            ++destroyedOnReader;
    }
    volatile int value;
    std::atomic<int>* destroyed;
};

TEST(AudioHandOver, AReplacedObjectLivesUntilTheReadingThatMaySeeItEnds)
{
    struct Case
    {
        const char* what;
        int openReadings;         // readings entered before the replacement (nested)
        bool leaveBeforeFreeing;  // all of them left before the writer frees
        int aliveAfterFreeing;    // 1: still waiting
    };
    const Case cases[] = {
        { "no reading", 0, false, 0 },
        { "a reading under way", 1, false, 1 },
        { "a reading that has ended", 1, true, 0 },
        { "nested readings, the outer one still under way", 2, false, 1 },
        { "nested readings that have ended", 2, true, 0 },
    };
    for (const auto& c : cases)
    {
        std::atomic<int> destroyed { 0 };
        AudioHandOver<Tracked> slot(std::make_shared<Tracked>(1, &destroyed));
        for (int i = 0; i < c.openReadings; ++i)
            EXPECT_EQ(slot.Enter()->value, 1) << c.what;
        slot.Publish(std::make_shared<Tracked>(2));
        if (c.openReadings > 0)
            EXPECT_EQ(destroyed.load(), 0) << c.what << ": freed under a reading";
        if (c.openReadings == 2)
        {
            // An inner reading ends after the replacement: the outer one still holds the old object.
            slot.Leave();
            EXPECT_EQ(slot.FreeRetired(), 1u) << c.what;
            EXPECT_EQ(destroyed.load(), 0) << c.what;
            slot.Enter();
        }
        if (c.leaveBeforeFreeing)
            for (int i = 0; i < c.openReadings; ++i)
                slot.Leave();
        EXPECT_EQ(slot.FreeRetired(), size_t(c.aliveAfterFreeing)) << c.what;
        EXPECT_EQ(destroyed.load(), 1 - c.aliveAfterFreeing) << c.what;
        EXPECT_EQ(slot.Read()->value, 2) << c.what;
        if (! c.leaveBeforeFreeing)
            for (int i = 0; i < c.openReadings; ++i)
                slot.Leave();
        EXPECT_EQ(slot.FreeRetired(), 0u) << c.what;
        EXPECT_EQ(destroyed.load(), 1) << c.what;
        EXPECT_EQ(slot.Get()->value, 2) << c.what;
    }
}

TEST(AudioHandOver, WhatNoReadingCanSeeGoesToTheWritersSink)
{
    AudioHandOver<Tracked> slot(std::make_shared<Tracked>(1));
    std::vector<int> handed;
    const auto sink = [&](std::shared_ptr<Tracked> t) { handed.push_back(int(t->value)); };
    slot.Enter();
    slot.Publish(std::make_shared<Tracked>(2), sink);
    slot.ReleaseUnseen(sink);
    EXPECT_TRUE(handed.empty()) << "the reading may still use the first";
    slot.Leave();
    slot.ReleaseUnseen(sink);
    EXPECT_EQ(handed, (std::vector<int> { 1 }));
    slot.Publish(nullptr, sink); // nothing reads: the second goes at once
    EXPECT_EQ(handed, (std::vector<int> { 1, 2 }));
    EXPECT_TRUE(slot.IsEmpty());
    EXPECT_FALSE(slot.Read());
    EXPECT_EQ(slot.Get(), nullptr);
}

// A reader in a tight loop against writers replacing and reading the object as fast as they can:
// every object the reader meets is whole, none dies on the reader, and the readings count no
// lock, failed try-lock, wait or allocation.
TEST(AudioHandOver, BusyWritersNeverMakeTheReaderWaitOrFreeAnything)
{
    std::atomic<int> destroyed { 0 };
    AudioHandOver<Tracked> slot(std::make_shared<Tracked>(0, &destroyed));
    std::atomic<bool> stop { false };
    std::atomic<int> torn { 0 };
    long allocations = -1, locks = -1, failed = -1, waits = -1;
    std::atomic<int> reads { 0 };
    std::thread reader([&] {
        readerThread = std::this_thread::get_id();
        allocation_counter::ScopedAllocationWatch watch;
        while (! stop.load() || reads.load() < 20000)
        {
            const auto reading = slot.Read();
            if (! reading || reading->value < 0)
                ++torn;
            ++reads;
        }
        allocations = watch.Count();
        locks = watch.Locks();
        failed = watch.FailedTryLocks();
        waits = watch.Waits();
    });
    std::thread writers[2];
    for (auto& w : writers)
        w = std::thread([&] {
            for (int i = 1; i <= 5000; ++i)
            {
                slot.Publish(std::make_shared<Tracked>(i, &destroyed));
                if (slot.Get()->value < 0)
                    ++torn;
                slot.FreeRetired();
            }
        });
    for (auto& w : writers)
        w.join();
    stop = true;
    reader.join();
    EXPECT_EQ(slot.FreeRetired(), 0u);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(destroyed.load(), 10000);
    EXPECT_EQ(destroyedOnReader.load(), 0);
    readerThread = std::thread::id();
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(locks, 0);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(waits, 0);
}
} // namespace audio_hand_over_test
