/*
 * Parses the text that lists an instrument's samples and joins it with the positions found in the
 * audio. Parsing yields group and fingerprint lines in file order, and that order is what assigns
 * a sample to its group: each fingerprint belongs to the group pushed last. Lines and positions
 * meet through their 64 levels alone, without the two leading number bytes. Short or malformed
 * lines give zeros instead of errors.
 */
#include "modules/samplers/formats/ConsolidatedRegionList.h"

#include "platform/Paths.h"

#include <algorithm>
#include <climits>

namespace
{
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view Trimmed(std::string_view s)
{
    while (! s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (! s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Gives NUL past the end, which no digit test accepts, so the parsers can use fixed columns on
// short lines.
char At(std::string_view s, std::size_t i)
{
    return i < s.size() ? s[i] : '\0';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads one or two digits: "60" gives 60 and "7," gives 7. Without a digit at i the result is 0,
// whatever follows.
uint8_t TwoDigits(std::string_view s, std::size_t i)
{
    if (! IsDigit(At(s, i)))
        return 0;
    int v = At(s, i) - '0';
    if (IsDigit(At(s, i + 1)))
        v = v * 10 + (At(s, i + 1) - '0');
    return (uint8_t) v;
}

using Levels = std::array<uint8_t, consolidated::levelCount>;

// Drops the two leading bytes so that records can be looked up by spectrum alone.
Levels LevelsOf(const ConsolidatedRecord& r)
{
    Levels l;
    std::copy(r.begin() + 2, r.end(), l.begin());
    return l;
}
} // namespace

ConsolidatedRecord ParseFingerprintLine(std::string_view line)
{
    ConsolidatedRecord r {};
    // The levels fill columns 0 to 63, so the numbers start at 65 and 68 and a full line ends
    // after 70 characters.
    r[0] = TwoDigits(line, 65);
    r[1] = TwoDigits(line, 68);
    for (int i = 0; i < consolidated::levelCount; ++i)
    {
        const char c = At(line, (std::size_t) i);
        // Only upper-case hexadecimal letters count: 'A' gives 10, while 'a' gives 0.
        r[(std::size_t) i + 2] = IsDigit(c) ? uint8_t(c - '0') : (c >= 'A' && c <= 'F') ? uint8_t(c - 'A' + 10) : 0;
    }
    return r;
}

std::vector<RegionListLine> ParseRegionList(std::string_view text)
{
    std::vector<RegionListLine> lines;
    std::size_t groups = 0, records = 0;
    std::size_t start = 0;
    while (start <= text.size())
    {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = Trimmed(text.substr(start, end - start));
        // Advances before the line is judged, since the continue statements below would otherwise
        // repeat the same line forever.
        start = end + 1;
        if (line.empty() || line == "[" || line == "]")
            continue;
        if (line.back() == ':')
        {
            if (++groups > consolidated::maxGroups)
                continue;
            RegionListLine group;
            group.label = std::string(line.substr(0, line.find(':')));
            lines.push_back(std::move(group));
        }
        else if (line.back() == ',' || line.size() == (std::size_t) consolidated::fingerprintLineLength)
        {
            if (++records > consolidated::maxRecords)
                continue;
            RegionListLine print;
            print.kind = RegionListLine::Fingerprint;
            print.record = ParseFingerprintLine(line);
            lines.push_back(std::move(print));
        }
    }
    return lines;
}

std::string ConsolidatedRegionListPath(const std::string& cafPath, const std::string& listFolder)
{
    static const char* const names[] = { "Steinway Piano_consolidated.caf", "Vintage Strat_consolidated.caf",
                                         "Mellotron_consolidated.caf", "Liverpool_consolidated.caf",
                                         "Studio Violas.caf" };
    if (listFolder.empty())
        return {};
    const std::string_view name = strandel::paths::FileName(cafPath);
    // The whole file name must match, including case and extension.
    for (const char* known : names)
        if (name == known)
            return listFolder + std::string(strandel::paths::FileNameWithoutExtension(cafPath)) + ".txt";
    return {};
}

void BuildConsolidatedGroups(const std::vector<RegionListLine>& lines, const ConsolidatedPositionMap& positions,
                             const std::string& cafPath, std::vector<SFZGroupInfo>& groups)
{
    // Positions ascend, so the last one written for a set of levels is the highest.
    std::map<Levels, ConsolidatedPositionMap::const_iterator> highest;
    for (auto it = positions.begin(); it != positions.end(); ++it)
        highest[LevelsOf(it->second)] = it;

    const std::size_t first = groups.size();
    for (const auto& line : lines)
    {
        if (line.kind == RegionListLine::Group)
        {
            groups.push_back({ line.label, {} });
            continue;
        }
        // Compares with the count on entry, so a fingerprint before the first group line is
        // dropped instead of landing in a group the caller already had.
        if (groups.size() == first)
            continue;
        SFZRegionInfo region;
        const auto found = highest.find(LevelsOf(line.record));
        if (found != highest.end())
        {
            const int64_t position = found->second->first;
            region.sample = cafPath;
            region.keyCentre = line.record[0];
            // Positions are 64-bit but region bounds are 32-bit, so both ends are held at INT_MAX
            // instead of wrapping.
            region.start = (int32_t) std::min<int64_t>(position, INT_MAX);
            region.end = (int32_t) std::min<int64_t>(position + consolidated::regionFrames, INT_MAX);
            std::copy(found->second->second.begin(), found->second->second.end(), region.fingerprint);
        }
        groups.back().regions.push_back(std::move(region));
    }
}
