#pragma once
// A single-producer, single-consumer queue of small plain records that never blocks the writer:
// when it is full, the oldest record is dropped. The writer never touches the reader's position
// (that would race with a read in progress); instead every slot carries the sequence number of
// the record in it, and the reader skips what the writer has overwritten.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

template <typename T, int Slots>
class DroppingEventQueue
{
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % 4 == 0);
    static constexpr int kWords = int(sizeof(T) / 4);
    static constexpr uint64_t kWriting = ~uint64_t(0);

public:
    // Records that can wait at once; one slot stays free, as in a ring of Slots entries.
    static constexpr int kCapacity = Slots - 1;

    // Writer thread only.
    void Push(const T& record)
    {
        const uint64_t w = written.load(std::memory_order_relaxed);
        Slot& s = slots[w % Slots];
        s.sequence.store(kWriting, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        uint32_t words[kWords];
        std::memcpy(words, &record, sizeof(T));
        for (int k = 0; k < kWords; ++k)
            s.words[k].store(words[k], std::memory_order_relaxed);
        s.sequence.store(w, std::memory_order_release);
        written.store(w + 1, std::memory_order_release);
    }

    // Reader thread only: the next record, oldest first, among the newest kCapacity.
    bool Pop(T& out)
    {
        const uint64_t w = written.load(std::memory_order_acquire);
        if (w > uint64_t(kCapacity) && read < w - uint64_t(kCapacity))
            read = w - uint64_t(kCapacity);
        while (read < w)
        {
            Slot& s = slots[read % Slots];
            const uint64_t before = s.sequence.load(std::memory_order_acquire);
            uint32_t words[kWords];
            for (int k = 0; k < kWords; ++k)
                words[k] = s.words[k].load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            const uint64_t after = s.sequence.load(std::memory_order_relaxed);
            const uint64_t index = read++;
            if (before == index && after == index)
            {
                std::memcpy(&out, words, sizeof(T));
                return true;
            }
            // Overwritten while waiting: it was among the oldest and is dropped.
        }
        return false;
    }

    void Clear() { read = written.load(std::memory_order_acquire); }

private:
    struct Slot
    {
        std::atomic<uint64_t> sequence { kWriting };
        std::atomic<uint32_t> words[kWords] = {};
    };
    Slot slots[Slots];
    std::atomic<uint64_t> written { 0 };
    uint64_t read = 0;
};
