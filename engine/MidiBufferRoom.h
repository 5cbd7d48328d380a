#pragma once
#include <juce_audio_basics/juce_audio_basics.h>

// The bytes a MidiBuffer can hold without reallocating. JUCE keeps its event bytes in an
// Array<uint8> whose allocated size it does not expose; the array's fixed layout (element
// pointer, allocated count, used count) is read here and checked against the public used count.
// When the check fails the answer is the bytes in use, so a caller never grows the buffer.
int MidiBufferCapacity(const juce::MidiBuffer& buffer) noexcept;

// The bytes one event of numBytes takes in a MidiBuffer.
constexpr int MidiBufferEventBytes(int numBytes) noexcept
{
    return int(sizeof(int32_t) + sizeof(uint16_t)) + numBytes;
}
