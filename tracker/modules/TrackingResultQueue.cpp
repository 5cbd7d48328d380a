/*
 * Passes frames from one writer to one reader through a ring of slots without a mutex. Write fills
 * the slot at writeIndex and then advances it; ReadOne copies the slot at readIndex and claims it
 * afterwards. Push adds the dropping of the oldest frame, which makes readIndex the one index both
 * threads move.
 */
#include "tracker/modules/TrackingResultQueue.h"

#include "tracker/modules/FrameCopy.h"

#include <thread>

namespace
{
int Next(int index) { return (index + 1) % TrackingResultQueue::kCapacity; }
}

TrackingResultQueue::TrackingResultQueue()
{
    for (auto& slot : slots)
        ReserveFramePairs(slot);
}

int TrackingResultQueue::NumReady() const noexcept
{
    // Adding kCapacity keeps the difference from going negative: write 1 and read 6 give (1 - 6 +
    // 8) % 8 = 3.
    return (writeIndex.load() - readIndex.load() + kCapacity) % kCapacity;
}

int TrackingResultQueue::Write(const VoderirFrame* items, int n) noexcept
{
    int written = 0;
    for (; written < n; ++written)
    {
        const int w = writeIndex.load(std::memory_order_relaxed);
        // One slot stays empty, so equal indices can only mean an empty queue.
        if (Next(w) == readIndex.load())
            break;
        // The slot is free, but a reader that loaded the read index before a drop may still be
        // copying it.
        while (slotBeingRead.load() == w)
            std::this_thread::yield();
        CopyFrameInPlace(slots[w], items[written]);
        // Advanced only after the copy, so the reader never sees a half-written frame.
        writeIndex.store(Next(w));
    }
    return written;
}

bool TrackingResultQueue::ReadOne(VoderirFrame& out) noexcept
{
    for (;;)
    {
        const int r = readIndex.load();
        if (r == writeIndex.load())
            return false;
        // Announce first, then check the index again: a drop before the check is noticed here, and
        // after it the writer sees the announcement and waits.
        slotBeingRead.store(r);
        if (readIndex.load() != r) // dropped meanwhile: try the next oldest
        {
            slotBeingRead.store(-1);
            continue;
        }
        CopyFrameInPlace(out, slots[r]);
        int expected = r;
        const bool taken = readIndex.compare_exchange_strong(expected, Next(r));
        slotBeingRead.store(-1);
        if (taken)
            return true;
    }
}

int TrackingResultQueue::Read(VoderirFrame* items, int n) noexcept
{
    int read = 0;
    while (read < n && ReadOne(items[read]))
        ++read;
    return read;
}

bool TrackingResultQueue::DropOldest() noexcept
{
    int r = readIndex.load();
    // A failed exchange reloads r, so the loop ends once the reader has emptied the queue.
    while (r != writeIndex.load(std::memory_order_relaxed))
        if (readIndex.compare_exchange_weak(r, Next(r)))
            return true;
    return false;
}

bool TrackingResultQueue::Push(const VoderirFrame* frame) noexcept
{
    if (Write(frame, 1) == 1)
        return true;
    // Full: drop the oldest (or find that the reader just took it), then write.
    DropOldest();
    return Write(frame, 1) == 1;
}
