#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// A fixed-capacity lock-free queue of MIDI messages for one writer and one reader. With capacity
// N it holds at most N - 1 messages; Push into a full queue drops the oldest message once.
class MidiMessageFifo
{
public:
    explicit MidiMessageFifo(int capacity);

    int Write(const juce::MidiMessage* messages, int n);
    int Read(juce::MidiMessage* messages, int n);
    bool Push(const juce::MidiMessage& message);
    int GetNumReady() const { return fifo.getNumReady(); }

private:
    juce::AbstractFifo fifo;
    std::vector<juce::MidiMessage> slots;
};
