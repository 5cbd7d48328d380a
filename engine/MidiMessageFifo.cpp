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
        const auto oldest = fifo.read(1); // finishes the read when it goes out of scope
        dropped.fetch_add(oldest.blockSize1 + oldest.blockSize2, std::memory_order_relaxed);
    }
    return Write(&message, 1) == 1;
}

const juce::MidiMessage* MidiMessageFifo::Peek() const
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToRead(1, start1, size1, start2, size2);
    return size1 > 0 ? &slots[size_t(start1)] : nullptr;
}

void MidiMessageFifo::Discard() noexcept
{
    if (fifo.getNumReady() > 0)
        fifo.finishedRead(1);
}
