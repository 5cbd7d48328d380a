#pragma once
// Loading a region's audio into memory and bringing it to the output rate. Runs on the panel or
// loading thread, never on the audio thread: it reads files and allocates.

#include "modules/samplers/formats/SFZRegionInfo.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace juce
{
class AudioFormatReader;
}

// The sample arrays of one instrument group. Regions point into them; the arrays live as long as
// the store. Allocation stops at a limit (half the machine's memory unless set).
struct SampleArrays
{
    SampleArrays();

    // count zeroed floats, or null when the limit would be passed or the memory is not there.
    float* Allocate(std::size_t count);

    std::vector<std::unique_ptr<float[]>> arrays;
    std::size_t floats = 0;
    std::size_t limitFloats;
};

namespace sampler
{
constexpr int paddingFrames = 300;        // zeros after each loaded sample
constexpr int longestRegion = 2000000;    // longer regions fail their group
constexpr int longestPlayable = 1919999;  // longer regions load silent
constexpr int shortestPlayable = 101;     // shorter regions load silent
}

// Reads the region's frames from reader into store and rebases its positions on its start. False
// (region unchanged beyond its end) when it spans more than 2,000,000 frames or cannot be
// allocated; a region too short or too long to play, or whose read fails, loads silent and
// returns true.
bool LoadSamples(SFZRegionInfo& region, juce::AudioFormatReader& reader, SampleArrays& store);

// A copy of source at rate targetRate, sounding at newKeyCentre. False when its arrays would not
// fit the store.
bool ResampleRegion(const SFZRegionInfo& source, int newKeyCentre, float targetRate, SampleArrays& store,
                    SFZRegionInfo& out);

// Every region with data whose rounded rate differs from the rounded target is replaced in place
// by its resampled copy. False when one of them does not fit the store.
bool ResampleRegions(std::vector<SFZRegionInfo>& regions, float targetRate, SampleArrays& store);
