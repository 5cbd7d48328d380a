#include "engine/MidiMessageFifo.h"

MidiMessageFifo::MidiMessageFifo(int capacity) : fifo(capacity), slots(size_t(capacity)) {}

int MidiMessageFifo::Write(const juce::MidiMessage* messages, int n)
{
    // Only messages that fit inline are queued; each one refused counts as handled, so callers
    // that retry on a short count do not spin on it.
    int handled = 0;
    while (handled < n)
    {
        if (messages[handled].getRawDataSize() > kInlineBytes)
        {
            CountTooLong();
            ++handled;
            continue;
        }
        int run = 1;
        while (handled + run < n && messages[handled + run].getRawDataSize() <= kInlineBytes)
            ++run;
        const auto scope = fifo.write(run);
        int written = 0;
        for (int i = 0; i < scope.blockSize1; ++i)
            slots[size_t(scope.startIndex1 + i)] = messages[handled + written++];
        for (int i = 0; i < scope.blockSize2; ++i)
            slots[size_t(scope.startIndex2 + i)] = messages[handled + written++];
        handled += written;
        if (written < run)
            break; // full
    }
    return handled;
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
    if (message.getRawDataSize() > kInlineBytes)
    {
        CountTooLong();
        return false;
    }
    if (Write(&message, 1) == 1)
        return true;
    // Full: drop the oldest message on the writer's side and try once more.
    {
        const auto dropped = fifo.read(1); // finishes the read when it goes out of scope
        juce::ignoreUnused(dropped);
    }
    return Write(&message, 1) == 1;
}
