#pragma once
#include "modules/looper/livetrack/LiveTrackNote.h"

#include <atomic>
#include <cstdint>
#include <cstring>

// The finished notes from the audio thread to the annotation thread: one writer, 128 entries, the
// oldest dropped when full. Both sides move the read index by compare-and-swap, so a drop and a
// read never both take the same entry: the reader keeps a copy only when its swap succeeds, and
// the writer overwrites a slot only after the index has left it. The slots are atomic words, so
// a copy that loses its swap is discarded without a data race.
class LiveTrackNoteQueue
{
public:
    static constexpr uint32_t kCapacity = 128;

    // Writer: false when the note could not be written even after dropping the oldest.
    bool Push(const LiveTrackNote& note) noexcept
    {
        const uint32_t w = writeIndex.load(std::memory_order_relaxed);
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            uint32_t r = readIndex.load(std::memory_order_acquire);
            if (w - r >= kCapacity)
            {
                // Full: the oldest leaves, unless the reader has just taken it.
                readIndex.compare_exchange_strong(r, r + 1, std::memory_order_acq_rel, std::memory_order_acquire);
                continue;
            }
            Store(slots[w % kCapacity], note);
            writeIndex.store(w + 1, std::memory_order_release);
            return true;
        }
        return false;
    }

    // Reader (any thread that drains): the oldest note; false when empty.
    bool Pop(LiveTrackNote& out) noexcept
    {
        for (;;)
        {
            uint32_t r = readIndex.load(std::memory_order_acquire);
            if (r == writeIndex.load(std::memory_order_acquire))
                return false;
            LiveTrackNote copy;
            Load(slots[r % kCapacity], copy);
            if (readIndex.compare_exchange_strong(r, r + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            {
                out = copy;
                return true;
            }
        }
    }

    bool IsEmpty() const noexcept
    {
        return readIndex.load(std::memory_order_acquire) == writeIndex.load(std::memory_order_acquire);
    }

private:
    static constexpr int kWords = int((sizeof(LiveTrackNote) + 3) / 4);
    struct Slot
    {
        std::atomic<uint32_t> words[kWords];
    };

    static void Store(Slot& slot, const LiveTrackNote& note) noexcept
    {
        uint32_t w[kWords] = {};
        std::memcpy(w, &note, sizeof(note));
        for (int i = 0; i < kWords; ++i)
            slot.words[i].store(w[i], std::memory_order_relaxed);
    }
    static void Load(const Slot& slot, LiveTrackNote& note) noexcept
    {
        uint32_t w[kWords];
        for (int i = 0; i < kWords; ++i)
            w[i] = slot.words[i].load(std::memory_order_relaxed);
        std::memcpy(&note, w, sizeof(note));
    }

    Slot slots[kCapacity] = {};
    std::atomic<uint32_t> writeIndex { 0 }, readIndex { 0 };
};
