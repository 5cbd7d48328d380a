/*
 * Parses an instrument description and resolves its layers into regions. Parsing keeps sources and
 * layers as one list in text order; building then walks that list, loading groups at each source
 * and giving each layer the regions of the group its program names. A layer therefore sees only
 * sources listed before it. Numeric values are clamped, and unknown keys are ignored.
 */
#include "modules/samplers/formats/InstrumentDescription.h"

#include "app/TreeTextNode.h"
#include "app/TreeTextReader.h"
#include "modules/framework/GainConversions.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace description_text
{
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Leading decimal digits from at, held to INT32_MAX; at moves past them.
int32_t ReadUnsigned(const std::string& text, std::size_t& at)
{
    int64_t v = 0;
    // Capping at each digit keeps the 64-bit sum from overflowing however long the number is:
    // "99999999999" gives 2147483647, and the remaining digits are still consumed.
    for (; at < text.size() && IsDigit(text[at]); ++at)
        v = std::min<int64_t>(v * 10 + (text[at] - '0'), INT32_MAX);
    return int32_t(v);
}

// An optional sign and digits at the start, held to the int32 range.
int32_t ReadSigned(const std::string& text)
{
    std::size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative || (!text.empty() && text[0] == '+'))
        ++at;
    const int32_t v = ReadUnsigned(text, at);
    // Negation cannot overflow, since the magnitude is at most INT32_MAX. Text after the digits is
    // ignored, so "-6db" gives -6.
    return negative ? -v : v;
}

bool EndsWith(const std::string& text, const char* end)
{
    const std::size_t n = std::strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// The single value of a "key : value" child; empty when it has none.
std::string ChildValue(const TreeTextNode& child)
{
    return child.children.size() == 1 && child.value.empty() ? child.children.front()->name : std::string();
}

// Fills one field per recognised key. A gain or time without its exact lower-case unit leaves the
// field as it was, whereas a malformed range sets both of its ends to 0.
void ReadLayerKey(const std::string& key, const std::string& value, DescriptionLayer& layer)
{
    if (key == "pitch")
        ReadDescriptionRange(value, layer.noteLow, layer.noteHigh);
    else if (key == "strike")
        ReadDescriptionRange(value, layer.strikeLow, layer.strikeHigh);
    else if (key == "program")
        layer.program = StripQuotes(value);
    else if (key == "articulation")
        layer.articulation = value == "legato"     ? DescriptionLayer::legato
                             : value == "staccato" ? DescriptionLayer::staccato
                                                   : DescriptionLayer::any;
    else if (key == "gain" && EndsWith(value, "db"))
        layer.gain = DBToGain(float(std::clamp(ReadSigned(value), -100, 0)), -100.0f);
    else if (key == "attack" && EndsWith(value, "ms"))
        layer.attackSeconds = std::clamp(ReadSigned(value), 0, 10000) / 1000.0;
    else if (key == "delay" && EndsWith(value, "ms"))
        layer.delaySeconds = std::clamp(ReadSigned(value), 0, 10000) / 1000.0;
}
} // namespace description_text


std::string StripQuotes(const std::string& text)
{
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

void ReadDescriptionRange(const std::string& value, int32_t& low, int32_t& high)
{
    low = high = 0;
    // The shortest full range, such as "1..9", has four characters; anything shorter gives 0 for
    // both ends.
    if (value.size() < 4)
        return;
    std::size_t at = 0;
    low = description_text::ReadUnsigned(value, at);
    // Any run of dots, blanks and tabs separates the numbers, so "36..59" and "36 .. 59" both give
    // 36 and 59.
    while (at < value.size() && (value[at] == '.' || value[at] == ' ' || value[at] == '\t'))
        ++at;
    high = description_text::ReadUnsigned(value, at);
}

SourceKind SourceKindOf(const std::string& path)
{
    // Lower-casing the path makes the extension test accept ".SFZ" as well as ".sfz".
    const std::string lower = description_text::Lower(path);
    if (description_text::EndsWith(lower, ".sfz"))
        return SourceKind::sfz;
    if (description_text::EndsWith(lower, ".exs"))
        return SourceKind::exs;
    return SourceKind::none;
}

bool ParseInstrumentDescription(std::string_view text, std::vector<DescriptionEntry>& out)
{
    out.clear();
    // The size limit is checked before the length is narrowed to int for the reader.
    if (text.empty() || text.size() > description::maxTextBytes)
        return false;
    TreeTextReader reader(text.data(), int(text.size()));
    if (reader.NextToken() == nullptr || !reader.Expect(":") || !reader.Expect("Instrument") || !reader.Expect("{"))
        return false;
    int layers = 0, sources = 0;
    for (;;)
    {
        const char* keyToken = reader.NextToken();
        // Running out of text ends the list just as "}" does, and the entries read so far are kept
        // with a true result.
        if (keyToken == nullptr || std::strcmp(keyToken, "}") == 0)
            break;
        const std::string key = keyToken;
        if (!reader.Expect(":"))
            continue; // a key without ":" is dropped
        const char* valueToken = reader.NextToken();
        if (valueToken == nullptr)
            break;
        const std::string value = valueToken;
        // A value may carry parentheses with at most one token inside; they are read past and
        // their content is not used.
        if (reader.Expect("("))
        {
            if (!reader.Expect(")"))
            {
                reader.NextToken();
                reader.Expect(")");
            }
        }
        if (value == "Layer")
        {
            TreeTextNode block;
            // The block is parsed before the limit is tested, so a surplus layer's contents are
            // not taken for top-level keys.
            if (!reader.ParseChildren(block) || layers >= description::maxLayers)
                continue;
            DescriptionEntry entry;
            for (const auto& child : block.children)
                description_text::ReadLayerKey(child->name, description_text::ChildValue(*child), entry.layer);
            out.push_back(std::move(entry));
            ++layers;
        }
        else if (key == "source" && sources < description::maxSources)
        {
            DescriptionEntry entry;
            entry.isSource = true;
            entry.sourcePath = StripQuotes(value);
            out.push_back(std::move(entry));
            ++sources;
        }
    }
    return true;
}

bool BuildDescriptionLayers(const std::vector<DescriptionEntry>& entries, const DescriptionSourceReader& read,
                            std::vector<DescriptionLayer>& layers)
{
    std::vector<SFZGroupInfo> groups;
    bool failed = false;
    for (const auto& entry : entries)
    {
        if (entry.isSource)
        {
            const SourceKind kind = SourceKindOf(entry.sourcePath);
            // A path of unknown kind is skipped without counting as a failure. After the first
            // failed read no further source is loaded, but layers are still built from the groups
            // gathered so far.
            if (!failed && kind != SourceKind::none)
                failed = !read(entry.sourcePath, kind, groups);
            continue;
        }
        DescriptionLayer layer = entry.layer;
        // Searches from the back, so when two sources supply the same label the one loaded last
        // wins. Without a match the layer is still added, with its regions unchanged.
        for (auto g = groups.rbegin(); g != groups.rend(); ++g)
            if (g->label == layer.program)
            {
                // Copies the regions, since several layers may name the same program.
                layer.regions = g->regions;
                break;
            }
        layers.push_back(std::move(layer));
    }
    return !failed;
}
