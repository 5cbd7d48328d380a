#pragma once
// The key presses waiting for the next frame: 100 slots (99 usable, one kept free to tell full
// from empty), written by the message thread and drained by the render thread at frame start.
// A full queue drops its oldest key. Dropping makes the writer a second reader, so the two
// removals are serialised by a tiny flag lock that the render thread only ever tries.

#include "render/KeyEvent.h"

#include <atomic>

class EventFifo
{
public:
    static constexpr int capacity = 100;

    // Message thread only. Answers whether the key went in.
    bool Push (const KeyEvent& event);
    // Render thread only: takes the oldest key. False when none is waiting, or when the writer is
    // dropping one just now (the rest waits for the next frame).
    bool Pop (KeyEvent& out);
    int GetNumReady() const;

private:
    bool TryWrite (const KeyEvent& event);
    void DropOldest();

    KeyEvent slots[capacity];
    std::atomic<int> readIndex { 0 };
    std::atomic<int> writeIndex { 0 };
    std::atomic_flag removing = ATOMIC_FLAG_INIT;
};
