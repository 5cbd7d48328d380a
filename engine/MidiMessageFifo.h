#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

// A fixed-capacity lock-free queue of MIDI messages for one writer and one reader. With capacity
// N it holds at most N - 1 messages; Push into a full queue drops the oldest message once.
// Messages are copied in and out of preallocated slots; a message longer than a slot holds
// inline (a long SysEx) would allocate on the copy, so it is dropped and counted instead.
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
    int GetNumReady() const { return fifo.getNumReady(); }
    // Messages refused for their length since construction.
    int GetNumTooLong() const noexcept { return tooLong.load(std::memory_order_relaxed); }
    // For writers that refuse a message from its size before making it.
    void CountTooLong() noexcept { tooLong.fetch_add(1, std::memory_order_relaxed); }

private:
    juce::AbstractFifo fifo;
    std::vector<juce::MidiMessage> slots;
    std::atomic<int> tooLong { 0 }, dropped { 0 };
};
