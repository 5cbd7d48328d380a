/*
 * Turns a path into groups by handing text to ParseSFZText: six fixed paths take theirs from
 * embedded resources, any other from disk. Sample paths are resolved against the instrument's
 * folder for disk files alone.
 */
#include "modules/samplers/formats/SFZInstrument.h"

#include "app/EmbeddedResources.h"
#include "modules/samplers/formats/InstrumentFileBytes.h"

namespace
{
struct BuiltIn
{
    const char* path;
    const char* resource;
};

constexpr BuiltIn builtIns[] = {
    { "/Velmora/Cello.sfz", "Cello_sfz" },     { "/Velmora/Sax.sfz", "Sax_sfz" },
    { "/Velmora/Brass.sfz", "Brass_sfz" },     { "/Velmora/Bassoon.sfz", "Bassoon_sfz" },
    { "/Velmora/Flute.sfz", "Flute_sfz" },     { "/Velmora/Clarinet.sfz", "Clarinet_sfz" },
};
} // namespace

bool ReadSFZInstrument(const std::string& path, std::vector<SFZGroupInfo>& groups, SFZReadReport* report)
{
    for (const auto& builtIn : builtIns)
        if (path == builtIn.path)
        {
            const EmbeddedResource text = FindEmbeddedResource(builtIn.resource);
            if (text.data != nullptr && text.size > 0)
                ParseSFZText(std::string_view(text.data, (std::size_t) text.size), groups, report);
            return true;
        }

    std::string text;
    ReadInstrumentFileBytes(path, sfz::maxTextBytes, text);
    // The vector may already hold another instrument's groups; starting at the old size keeps
    // their paths from being resolved again, against this folder.
    const std::size_t first = groups.size();
    ParseSFZText(text, groups, report);
    for (std::size_t g = first; g < groups.size(); ++g)
        for (auto& region : groups[g].regions)
            if (! region.sample.empty())
                region.sample = ResolveInstrumentSamplePath(path, region.sample);
    return true;
}
