#pragma once
// A value one thread publishes and another reads, neither waiting: three copies, the writer's,
// the reader's and the one between them, exchanged through one atomic index. The reader sees the
// newest published copy whole, never one being written.

#include <atomic>
#include <cstdint>

template <typename T>
class LatestValue
{
public:
    // Writer thread only.
    void Publish(const T& value)
    {
        copies[writing] = value;
        const uint32_t previous = middle.exchange(writing | kFresh, std::memory_order_acq_rel);
        writing = previous & kIndex;
    }

    // Reader thread only: the newest published value (a default one before the first).
    const T& Read()
    {
        if ((middle.load(std::memory_order_relaxed) & kFresh) != 0)
            reading = middle.exchange(reading, std::memory_order_acq_rel) & kIndex;
        return copies[reading];
    }

private:
    static constexpr uint32_t kIndex = 3, kFresh = 4;
    T copies[3] {};
    uint32_t writing = 0, reading = 1;
    std::atomic<uint32_t> middle { 2 };
};
