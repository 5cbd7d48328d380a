/*
 * Checks the character queue behind the log, from one thread and then from nine. Writers add text
 * with Push or TryPush, and a reader takes it out one character at a time with Read. When the
 * queue is full the oldest characters give way; below capacity nothing may be lost, split or
 * reordered within a writer.
 */
#include "modules/framework/LogCharacterRing.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
// Reads until the ring reports empty, so use it only when no writer is still running.
std::string Drain(LogCharacterRing& ring)
{
    std::string text;
    char c = 0;
    while (ring.Read(c))
        text += c;
    return text;
}
} // namespace

TEST(LogCharacterRing, KeepsTheNewestCharactersWhenFull)
{
    auto ring = std::make_unique<LogCharacterRing>();
    std::string written;
    for (int i = 0; i < 100010; ++i)
    {
        const char c = char('a' + i % 26);
        written += c;
        ring->Push(c);
    }
    EXPECT_EQ(ring->Size(), LogCharacterRing::kMaxCharacters);
    // 100010 characters were pushed and 99999 fit, so the 11 oldest are gone.
    EXPECT_EQ(Drain(*ring), written.substr(written.size() - 99999));
    char c = 'z';
    EXPECT_FALSE(ring->Read(c));
    // A failed read leaves its argument alone.
    EXPECT_EQ(c, 'z');

    ring->Push("line", true);
    // The flag adds a newline even to a null text, hence the second, empty line below.
    EXPECT_TRUE(ring->TryPush(nullptr, true));
    EXPECT_EQ(Drain(*ring), "line\n\n");
}

// Eight writers while a reader drains: every line arrives whole and in its writer's order.
TEST(LogCharacterRing, ConcurrentWritersAndAReaderLoseNothing)
{
    auto ring = std::make_unique<LogCharacterRing>();
    constexpr int kWriters = 8, kLines = 1000; // about 72,000 characters: below the capacity
    std::atomic<int> running { kWriters };
    std::string read;
    std::thread reader([&] {
        char c = 0;
        // The size check keeps the reader going after the last writer has finished, until the rest
        // is read. A writer lowers the count only after its last push.
        while (running.load() > 0 || ring->Size() > 0)
            if (ring->Read(c))
                read += c;
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < kLines; ++i)
            {
                const std::string line = std::to_string(w) + ":" + std::to_string(i);
                if (w == 0)
                    while (! ring->TryPush(line.c_str(), true)) {} // the real-time writer's way in
                else
                    ring->Push(line.c_str(), true);
            }
            running.fetch_sub(1);
        });
    for (auto& t : writers)
        t.join();
    // Joined last, because read may be examined only once the reader thread has ended.
    reader.join();

    // Holds the line number expected next from each writer; lines of different writers may mix
    // freely.
    std::vector<int> next(kWriters, 0);
    size_t start = 0;
    int lines = 0;
    while (start < read.size())
    {
        const size_t end = read.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = read.substr(start, end - start);
        const size_t colon = line.find(':');
        ASSERT_NE(colon, std::string::npos) << line;
        const int w = std::stoi(line.substr(0, colon));
        ASSERT_EQ(std::stoi(line.substr(colon + 1)), next[size_t(w)]++) << line;
        ++lines;
        start = end + 1;
    }
    EXPECT_EQ(lines, kWriters * kLines);
}
