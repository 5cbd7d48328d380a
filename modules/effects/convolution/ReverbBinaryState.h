#pragma once
// The Reverb's binary state (read only): a kind byte, then little-endian fields. 'e': a signed
// 64-bit seed and a float dry/wet (13 bytes); 'd': a NUL-terminated UTF-8 path and a float
// dry/wet. Anything else, including a truncated 'e' or 'd', selects the default seed. Plain C++ so
// the fuzz target builds it alone.

#include <cstdint>
#include <string>

struct ReverbBinaryState
{
    enum Kind { defaultSeed, seed, file } kind = defaultSeed;
    uint64_t seedValue = 0;
    std::string path;
    float dryWet = 0.0f; // clamped to 0..1; 0 for a value that is not a number
};

// False only for an empty block.
bool ParseReverbBinaryState(const uint8_t* bytes, int size, ReverbBinaryState& out);
