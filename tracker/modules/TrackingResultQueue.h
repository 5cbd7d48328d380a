#pragma once
// The tracking thread's results on their way to the audio thread: eight frame slots of which at
// most seven hold results. One writer (the tracking thread) and one reader (the audio thread);
// frames are copied whole into storage reserved at construction, so nothing allocates per hop.
//
// A push onto a full queue drops the oldest result. That removal and the reader's are both a
// compare-and-swap on the read index, so every result is delivered at most once, and the writer
// never overwrites the slot the reader is copying (it yields until the copy is done; the reader
// never waits).
#include "modules/framework/VoderirFrame.h"

#include <atomic>

class TrackingResultQueue
{
public:
    static constexpr int kCapacity = 8;
    static constexpr int kMaxHeld = kCapacity - 1;

    TrackingResultQueue();

    // Copies up to n frames into free slots, in order; returns how many were written.
    int Write(const VoderirFrame* items, int n) noexcept;
    // Copies up to n of the oldest frames out and frees their slots; returns how many were read.
    int Read(VoderirFrame* items, int n) noexcept;
    // Writes one frame, dropping the oldest result first when the queue is full.
    bool Push(const VoderirFrame* frame) noexcept;

    int NumReady() const noexcept;

private:
    bool ReadOne(VoderirFrame& out) noexcept;
    bool DropOldest() noexcept;

    VoderirFrame slots[kCapacity];
    std::atomic<int> readIndex { 0 };
    std::atomic<int> writeIndex { 0 };
    std::atomic<int> slotBeingRead { -1 };
};
