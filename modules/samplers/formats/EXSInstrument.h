#pragma once
// EXS24 sampler instruments: a sequence of chunks (zones, groups, samples), read into the system's
// own groups of regions. The byte reader has no JUCE and never reads past the bytes it is given.

#include "modules/samplers/formats/SFZRegionInfo.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct EXSZone
{
    int32_t number = 0;
    std::string name;
    uint8_t options = 0;  // bit 0: the region's zone option flag
    int16_t key = 0;
    int16_t volume = 0;   // dB
    int16_t keyLow = 0, keyHigh = 0;
    int16_t velocityLow = 0, velocityHigh = 0;
    int32_t sampleStart = 0, sampleEnd = 0;
    int32_t loopStart = 0, loopEnd = 0;
    uint8_t loopBits = 0; // bit 0: loop on
    int32_t groupIndex = 0;
    int32_t sampleIndex = 0;
};

struct EXSGroup
{
    int32_t number = 0;
    std::string name;
};

struct EXSSample
{
    int32_t number = 0;
    std::string name;
    std::string folder;
    std::string fileName;
};

// The three lists of one file, each in file order.
struct EXSInstrument
{
    std::vector<EXSZone> zones;
    std::vector<EXSGroup> groups;
    std::vector<EXSSample> samples;
};

namespace exs
{
constexpr std::size_t headerBytes = 84;
constexpr std::size_t maxFileBytes = 64u << 20;
}

// Reads the chunks of an EXS24 file's bytes into out (emptied first). False for a byte-order tag
// other than "SOBT", "SOBJ", "TBOS" and "JBOS", a zone chunk shorter than 104 bytes of data or a
// sample chunk of another data size than 336, 592 or 600 bytes; out is then empty.
bool ParseEXSInstrument(const uint8_t* data, std::size_t size, EXSInstrument& out);

// One group per EXS24 group (labelled with its name, also when no zone belongs to it), holding
// the regions of the zones of that group in file order; zones of no group are dropped.
void ConvertEXSInstrument(const EXSInstrument& instrument, std::vector<SFZGroupInfo>& groups);

// Reads the file (above 64 MB it reads as missing), repairs the sample folders of the library's
// old location and converts it. False, nothing appended, when the file is missing or fails to parse.
bool ReadEXSInstrument(const std::string& path, std::vector<SFZGroupInfo>& groups);

// The resource browser's query: lists nothing, false, the array untouched.
bool ListEXSGroups(const std::string& path, std::vector<SFZGroupInfo>& groups);
