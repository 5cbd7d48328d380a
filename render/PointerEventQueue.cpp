/*
 * Keeps waiting events in a ring: first is the oldest slot, and the next free one lies count
 * places on, modulo the capacity. With first = 60 and count = 10 that is slot 6.
 */
#include "render/PointerEventQueue.h"

bool PointerEventQueue::Push (const PointerEvent& event)
{
    if (count > 0)
    {
        // Tried before the full test, so even a full queue accepts a replacing move or drag.
        PointerEvent& last = slots[(first + count - 1) % capacity];
        const bool replaces = last.kind == event.kind
                              && (event.kind == PointerEvent::Kind::move || event.kind == PointerEvent::Kind::drag);
        if (replaces)
        {
            last = event;
            return true;
        }
    }
    if (IsFull())
        return false;
    slots[(first + count) % capacity] = event;
    ++count;
    return true;
}

bool PointerEventQueue::Pop (PointerEvent& out)
{
    if (count == 0)
        return false;
    out = slots[first];
    first = (first + 1) % capacity;
    --count;
    return true;
}

bool PointerEventQueue::Peek (PointerEvent& out) const
{
    if (count == 0)
        return false;
    out = slots[first];
    return true;
}
