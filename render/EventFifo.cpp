/*
 * A ring buffer between one writing and one reading thread, where release stores paired with
 * acquire loads publish a slot's contents before the index that covers it. Push makes room by
 * moving the reader's index, so DropOldest and Pop take the same flag.
 */
#include "render/EventFifo.h"

namespace
{
    int Next (int index) { return index + 1 == EventFifo::capacity ? 0 : index + 1; }
}

bool EventFifo::TryWrite (const KeyEvent& event)
{
    const int end = writeIndex.load (std::memory_order_relaxed);
    // Full when the next step would meet the reader: with the oldest key in slot 0, slot 99 stays
    // empty.
    if (Next (end) == readIndex.load (std::memory_order_acquire))
        return false;
    slots[end] = event;
    writeIndex.store (Next (end), std::memory_order_release);
    return true;
}

void EventFifo::DropOldest()
{
    // The render thread holds the flag only while it copies one key.
    while (removing.test_and_set (std::memory_order_acquire))
    {
    }
    const int start = readIndex.load (std::memory_order_relaxed);
    // The reader may have emptied the queue since the failed write; then nothing needs dropping.
    if (start != writeIndex.load (std::memory_order_acquire))
        readIndex.store (Next (start), std::memory_order_release);
    removing.clear (std::memory_order_release);
}

bool EventFifo::Push (const KeyEvent& event)
{
    if (TryWrite (event))
        return true;
    DropOldest();
    return TryWrite (event);
}

bool EventFifo::Pop (KeyEvent& out)
{
    if (removing.test_and_set (std::memory_order_acquire))
        return false;
    const int start = readIndex.load (std::memory_order_relaxed);
    const bool ready = start != writeIndex.load (std::memory_order_acquire);
    if (ready)
    {
        out = slots[start];
        readIndex.store (Next (start), std::memory_order_release);
    }
    removing.clear (std::memory_order_release);
    return ready;
}

int EventFifo::GetNumReady() const
{
    const int start = readIndex.load (std::memory_order_acquire);
    const int end = writeIndex.load (std::memory_order_acquire);
    // The wrapped case: start 98 and end 3 give 100 - 98 + 3 = 5 keys.
    return end >= start ? end - start : capacity - start + end;
}
