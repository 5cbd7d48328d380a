/*
 * Finds a MidiBuffer's allocated size by copying its array object's bytes into a struct of the
 * same layout, then comparing the copy with the array's public size and data pointer.
 */
#include "engine/MidiBufferRoom.h"

#include <cstring>

namespace
{
struct ArrayLayout
{
    void* elements;
    int numAllocated, numUsed;
};
static_assert(sizeof(juce::Array<juce::uint8>) == sizeof(ArrayLayout), "JUCE's Array layout changed");
}

int MidiBufferCapacity(const juce::MidiBuffer& buffer) noexcept
{
    ArrayLayout layout {};
    std::memcpy(&layout, &buffer.data, sizeof(layout));
    const bool consistent = layout.numUsed == buffer.data.size() && layout.numAllocated >= layout.numUsed
                            && layout.elements == buffer.data.getRawDataPointer();
    return consistent ? layout.numAllocated : buffer.data.size();
}
