#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// A fixed-capacity lock-free queue of MIDI messages for one writer and one reader. With capacity
// N it holds at most N - 1 messages; Push into a full queue drops the oldest message once.
// Messages are copied in and out of preallocated slots; a message longer than a slot holds
// inline (a long SysEx) would allocate on the copy, so it is dropped and counted instead.
// The writer drops the oldest by moving the read position itself, so the reader claims every
// message with a compare-and-swap of that position and a slot's fields are atomics: a message the
// writer took away under the reader is never handed out half overwritten.
class MidiMessageFifo
{
public:
    // The longest message a slot holds without reaching the heap.
    static constexpr int kInlineBytes = int(sizeof(juce::uint8*));

    explicit MidiMessageFifo(int capacity);

    int Write(const juce::MidiMessage* messages, int n);
    int Read(juce::MidiMessage* messages, int n);
    // Writer's side: a full queue drops its oldest message once (counted) to make room.
    bool Push(const juce::MidiMessage& message);
    // Reader's side: the oldest message without taking it (null when empty), and taking it.
    const juce::MidiMessage* Peek() const;
    void Discard() noexcept;
    // Messages Push dropped from a full queue since construction.
    int GetNumDropped() const noexcept { return dropped.load(std::memory_order_relaxed); }
    int GetNumReady() const;
    // Messages refused for their length since construction.
    int GetNumTooLong() const noexcept { return tooLong.load(std::memory_order_relaxed); }
    // For writers that refuse a message from its size before making it.
    void CountTooLong() noexcept { tooLong.fetch_add(1, std::memory_order_relaxed); }

private:
    struct Slot
    {
        std::atomic<uint64_t> bytes { 0 };
        std::atomic<int> size { 0 };
        std::atomic<double> time { 0.0 };
    };
    bool Store(const juce::MidiMessage& message);
    // The message at position into out; false when the position was taken meanwhile.
    bool Load(uint64_t position, juce::MidiMessage& out) const;

    const uint64_t capacity;
    std::unique_ptr<Slot[]> slots;
    std::atomic<uint64_t> readPosition { 0 }, writePosition { 0 };
    mutable juce::MidiMessage peeked;
    mutable uint64_t peekedPosition = 0;
    std::atomic<int> tooLong { 0 }, dropped { 0 };
};
