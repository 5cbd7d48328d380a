#pragma once
// The reader of SFZ instrument text: the headers "<group>" and "<region>" and twelve opcodes.
// No JUCE, no state between calls: it runs on any thread and logs nothing (callers log the report).

#include "modules/samplers/formats/SFZRegionInfo.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What the reader passed over, for the caller to tell the user.
struct SFZReadReport
{
    static constexpr int maxNames = 16;
    // Distinct ignored opcodes, each named up to its first blank, in the order first met.
    std::vector<std::string> ignoredOpcodes;
    // Distinct ignored opcodes beyond the first maxNames.
    int moreIgnoredOpcodes = 0;
};

// Appends the text's groups; always true (a text without headers adds nothing). Comments ("//" to
// the line's end, "/*" to "*/") are removed first. Bounded: at most maxGroups groups and maxRegions
// regions in all are read, later headers are passed over; a sample path keeps at most maxPathBytes,
// and once the paths of all regions hold maxSamplePathBytes, later regions get none.
bool ParseSFZText(std::string_view text, std::vector<SFZGroupInfo>& groups, SFZReadReport* report = nullptr);

namespace sfz
{
constexpr int maxGroups = 1 << 16;
constexpr int maxRegions = 1 << 18;
constexpr std::size_t maxPathBytes = 4096;
constexpr std::size_t maxSamplePathBytes = 64u << 20;
}
