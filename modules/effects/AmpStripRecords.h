#pragma once
// The binary state records of the tube pre-amp and the DoridArav strip: little-endian floats,
// each value clamped to 0..1 (not-a-number reads as 0). No JUCE, so the sanitizer programs build
// them alone.

#include <cstdint>

// Four values from exactly 16 bytes; any other size is refused and nothing is written.
bool ReadTubeAmpRecord(const uint8_t* bytes, int size, float values[4]);

enum class StripRecord
{
    refused,  // under 5 bytes, or a first float that does not round to 1
    accepted, // of the right version but not 32 bytes: nothing read
    values,   // 32 bytes: 1.0 then seven values
};
StripRecord ReadDoridAravRecord(const uint8_t* bytes, int size, float values[7]);
