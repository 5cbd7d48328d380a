#pragma once
// The reader of SFZ instrument text: the headers "<group>" and "<region>" and twelve opcodes.
// No JUCE, no state between calls: it runs on any thread and logs nothing (callers log the report).

#include "modules/samplers/formats/SFZRegionInfo.h"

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
// regions in all are read, later headers are passed over.
bool ParseSFZText(std::string_view text, std::vector<SFZGroupInfo>& groups, SFZReadReport* report = nullptr);

namespace sfz
{
constexpr int maxGroups = 1 << 16;
constexpr int maxRegions = 1 << 18;
}
