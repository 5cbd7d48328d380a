#pragma once
// The window mouse events that wait for a later frame, oldest first, in a fixed ring (no
// allocation). A move after a waiting move, or a drag after a waiting drag, takes its place: only
// the latest position or offset counts. Not thread-safe on its own: its owner guards it.

#include "render/PointerEvent.h"

class PointerEventQueue
{
public:
    static constexpr int capacity = 64;

    // False, and nothing kept, when the queue is full.
    bool Push (const PointerEvent& event);
    // Takes the oldest event; false when none waits.
    bool Pop (PointerEvent& out);
    // The oldest event, left waiting; false when none waits.
    bool Peek (PointerEvent& out) const;
    bool IsEmpty() const { return count == 0; }
    bool IsFull() const { return count == capacity; }

private:
    PointerEvent slots[capacity];
    int first = 0;
    int count = 0;
};
