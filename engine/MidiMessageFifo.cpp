#include "engine/MidiMessageFifo.h"

MidiMessageFifo::MidiMessageFifo(int capacity) : fifo(capacity), slots(size_t(capacity)) {}

int MidiMessageFifo::Write(const juce::MidiMessage* messages, int n)
{
    int written = 0;
    const auto scope = fifo.write(n);
    for (int i = 0; i < scope.blockSize1; ++i)
        slots[size_t(scope.startIndex1 + i)] = messages[written++];
    for (int i = 0; i < scope.blockSize2; ++i)
        slots[size_t(scope.startIndex2 + i)] = messages[written++];
    return written;
}

int MidiMessageFifo::Read(juce::MidiMessage* messages, int n)
{
    int read = 0;
    const auto scope = fifo.read(n);
    for (int i = 0; i < scope.blockSize1; ++i)
        messages[read++] = slots[size_t(scope.startIndex1 + i)];
    for (int i = 0; i < scope.blockSize2; ++i)
        messages[read++] = slots[size_t(scope.startIndex2 + i)];
    return read;
}

bool MidiMessageFifo::Push(const juce::MidiMessage& message)
{
    if (Write(&message, 1) == 1)
        return true;
    // Full: drop the oldest message on the writer's side and try once more.
    {
        const auto dropped = fifo.read(1); // finishes the read when it goes out of scope
        juce::ignoreUnused(dropped);
    }
    return Write(&message, 1) == 1;
}
