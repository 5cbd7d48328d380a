#pragma once
// The records every sample instrument is held in, whatever file it came from (SFZ text, an EXS24
// instrument, a consolidated CAF file): groups of regions. Plain data, no JUCE.

#include <cstdint>
#include <string>
#include <vector>

// One region (zone) of a group. Copied by value: the text by value, every other field bit for bit.
// The sample arrays belong to the instrument that loaded them and outlive every copy; a copy never
// frees them.
struct SFZRegionInfo
{
    static constexpr int fingerprintBytes = 66;

    std::string sample;          // full path of the sample file
    uint8_t zoneOption = 0;      // bit 0 of an EXS24 zone's option bits; playback ignores it
    int32_t keyCentre = 0;       // note at which the sample sounds at its recorded pitch
    int32_t start = 0;           // first frame to use
    int32_t end = 0;             // end frame; 0 is the end of the file
    int32_t keyLow = 0, keyHigh = 0;
    int32_t velocityLow = 0, velocityHigh = 0;
    int32_t loopStart = 0, loopEnd = 0;  // loop end 0: no loop
    const float* left = nullptr;         // first channel, or none while nothing is loaded
    const float* right = nullptr;        // second channel; none for a mono sample
    float sampleRate = 0.0f;             // of the loaded samples; 0 while nothing is loaded
    float gain = 1.0f;
    // Consolidated import: key byte, second byte and 64 spectral levels 0..15; zero otherwise.
    uint8_t fingerprint[fingerprintBytes] = {};
    // Floats in each loaded sample array: the renderer never reads past it, whatever the positions say.
    int32_t frames = 0;
};

struct SFZGroupInfo
{
    std::string label;
    std::vector<SFZRegionInfo> regions;
};
