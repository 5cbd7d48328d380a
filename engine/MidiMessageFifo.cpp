#include "engine/MidiMessageFifo.h"

#include <cstring>

MidiMessageFifo::MidiMessageFifo(int n)
    : capacity(uint64_t(n > 1 ? n : 2)), slots(std::make_unique<Slot[]>(size_t(capacity)))
{
}

bool MidiMessageFifo::Store(const juce::MidiMessage& message)
{
    const uint64_t w = writePosition.load();
    if (w - readPosition.load() >= capacity - 1)
        return false;
    uint64_t bytes = 0;
    const int size = message.getRawDataSize();
    std::memcpy(&bytes, message.getRawData(), size_t(size));
    Slot& slot = slots[size_t(w % capacity)];
    slot.bytes.store(bytes);
    slot.size.store(size);
    slot.time.store(message.getTimeStamp());
    writePosition.store(w + 1);
    return true;
}

bool MidiMessageFifo::Load(uint64_t position, juce::MidiMessage& out) const
{
    const Slot& slot = slots[size_t(position % capacity)];
    const uint64_t bytes = slot.bytes.load();
    const int size = slot.size.load();
    const double time = slot.time.load();
    // Still ours after reading: the writer had not taken the position, so the slot was whole.
    if (readPosition.load() != position)
        return false;
    if (size > 0 && size <= kInlineBytes)
        out = juce::MidiMessage(&bytes, size, time);
    else
        out = juce::MidiMessage();
    return true;
}

int MidiMessageFifo::Write(const juce::MidiMessage* messages, int n)
{
    // Only messages that fit inline are queued; each one refused counts as handled, so callers
    // that retry on a short count do not spin on it.
    int handled = 0;
    for (; handled < n; ++handled)
    {
        if (messages[handled].getRawDataSize() > kInlineBytes)
        {
            CountTooLong();
            continue;
        }
        if (!Store(messages[handled]))
            break; // full
    }
    return handled;
}

int MidiMessageFifo::Read(juce::MidiMessage* messages, int n)
{
    int read = 0;
    while (read < n)
    {
        uint64_t r = readPosition.load();
        if (r == writePosition.load())
            break;
        if (!Load(r, messages[read]))
            continue;
        if (readPosition.compare_exchange_strong(r, r + 1))
            ++read;
    }
    return read;
}

bool MidiMessageFifo::Push(const juce::MidiMessage& message)
{
    if (message.getRawDataSize() > kInlineBytes)
    {
        CountTooLong();
        return false;
    }
    if (Store(message))
        return true;
    // Full: take the oldest position away from the reader; when the reader took it first, there
    // is room anyway.
    uint64_t r = readPosition.load();
    if (writePosition.load() - r >= capacity - 1 && readPosition.compare_exchange_strong(r, r + 1))
        dropped.fetch_add(1, std::memory_order_relaxed);
    return Store(message);
}

const juce::MidiMessage* MidiMessageFifo::Peek() const
{
    for (;;)
    {
        const uint64_t r = readPosition.load();
        if (r == writePosition.load())
            return nullptr;
        if (Load(r, peeked))
        {
            peekedPosition = r;
            return &peeked;
        }
    }
}

void MidiMessageFifo::Discard() noexcept
{
    // Only the message Peek handed out: when the writer dropped it meanwhile, it is gone already.
    uint64_t r = peekedPosition;
    if (r == readPosition.load() && r != writePosition.load())
        readPosition.compare_exchange_strong(r, r + 1);
}

int MidiMessageFifo::GetNumReady() const
{
    const uint64_t w = writePosition.load();
    const uint64_t r = readPosition.load();
    return w > r ? int(w - r) : 0;
}
