#pragma once
// The region list of a consolidated CAF instrument: per group of the instrument, one line per
// sample with the spectral fingerprint of its first 2048 frames, its key and a second number.
// No JUCE: the list is outside input and read alone by its fuzz program.

#include "modules/samplers/formats/SFZRegionInfo.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace consolidated
{
constexpr int levelCount = 64;
constexpr int blockFrames = 2048;
constexpr int hopFrames = 256;
constexpr int regionFrames = 132300;
constexpr int fingerprintLineLength = 70;
// Lists name a few hundred samples; the scan compares every block of the file with every record.
constexpr std::size_t maxListBytes = 4u << 20;
constexpr std::size_t maxRecords = 4096;
constexpr std::size_t maxGroups = 1024;
}

// Key byte, second byte, then 64 levels 0..15.
using ConsolidatedRecord = std::array<uint8_t, SFZRegionInfo::fingerprintBytes>;
// Frame position in the CAF file to the record found there, ascending.
using ConsolidatedPositionMap = std::map<int64_t, ConsolidatedRecord>;

struct RegionListLine
{
    enum Kind { Group, Fingerprint } kind = Group;
    std::string label;         // Group: the text before the first ':'
    ConsolidatedRecord record {};  // Fingerprint
};

// The group and fingerprint lines of the text, in order; every other line is left out, and so are
// the lines past the first maxGroups groups and maxRecords fingerprints.
std::vector<RegionListLine> ParseRegionList(std::string_view text);

// A fingerprint line: 64 hexadecimal levels, a separator, the key's two digits, a separator and the
// second number's two digits. Characters past the line's end read as non-digits.
ConsolidatedRecord ParseFingerprintLine(std::string_view line);

// The region-list path of a CAF file: the folder (ending in a separator) followed by the file's
// name without extension and ".txt", for the five instruments that have a list; empty otherwise
// and when there is no folder.
std::string ConsolidatedRegionListPath(const std::string& cafPath, const std::string& listFolder);

// The second pass: one group per group line, one region per fingerprint line after the first group.
// A region takes the highest position whose levels equal its line's; without one it stays empty.
void BuildConsolidatedGroups(const std::vector<RegionListLine>& lines, const ConsolidatedPositionMap& positions,
                             const std::string& cafPath, std::vector<SFZGroupInfo>& groups);
