#include "modules/samplers/formats/SFZText.h"

#include <climits>
#include <unordered_set>

namespace
{
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Line comments and block comments go; the line breaks inside a block comment stay, so that what
// follows is still split into the same lines.
std::string WithoutComments(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size())
    {
        if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '/')
        {
            const size_t lineEnd = text.find('\n', i);
            i = lineEnd == std::string_view::npos ? text.size() : lineEnd;
        }
        else if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '*')
        {
            const size_t close = text.find("*/", i + 2);
            const size_t stop = close == std::string_view::npos ? text.size() : close;
            for (size_t k = i + 2; k < stop; ++k)
                if (text[k] == '\n' || text[k] == '\r')
                    out += text[k];
            i = close == std::string_view::npos ? text.size() : close + 2;
        }
        else
            out += text[i++];
    }
    return out;
}

// A decimal integer: leading blanks skipped, an optional sign, digits up to the first other
// character; 0 without digits, limited to the 32-bit range.
int32_t ReadInteger(std::string_view v)
{
    size_t i = 0;
    while (i < v.size() && IsBlank(v[i]))
        ++i;
    bool negative = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+'))
        negative = v[i++] == '-';
    long long n = 0;
    for (; i < v.size() && IsDigit(v[i]); ++i)
        if (n <= (long long) INT_MAX + 1)
            n = n * 10 + (v[i] - '0');
    if (negative)
        n = -n;
    if (n > INT_MAX)
        return INT_MAX;
    if (n < INT_MIN)
        return INT_MIN;
    return (int32_t) n;
}

std::string_view TrimBlanks(std::string_view v)
{
    while (! v.empty() && IsBlank(v.front()))
        v.remove_prefix(1);
    while (! v.empty() && IsBlank(v.back()))
        v.remove_suffix(1);
    return v;
}

bool StartsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

// An opcode is one of the twelve when its name, blanks after it aside, is that name: "sample ="
// is "sample", while longer names such as "sample_quality" or "offset_random" are other opcodes.
bool Is(std::string_view name, std::string_view opcode)
{
    while (! name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    return name == opcode;
}

// Whose values are text whatever their first character: paths and labels.
bool IsTextOpcode(std::string_view name)
{
    return Is(name, "sample") || Is(name, "default_path") || Is(name, "group_label");
}

class Builder
{
public:
    Builder(std::vector<SFZGroupInfo>& out, SFZReadReport* r) : groups(out), firstNew(out.size()), report(r) {}

    void Header(std::string_view name)
    {
        if (name == "group")
            NewGroup();
        else if (name == "region")
        {
            if (groups.size() == firstNew)
                NewGroup();
            openRegion = nullptr;
            if (groups.size() > firstNew && regionCount < sfz::maxRegions)
            {
                groups.back().regions.emplace_back();
                openRegion = &groups.back().regions.back();
                ++regionCount;
            }
        }
    }

    void Opcode(std::string_view name, std::string value)
    {
        for (char& c : value)
            if (c == '\\')
                c = '/';
        const std::string_view v = value;
        if (Is(name, "group_label"))
        {
            if (groups.size() > firstNew)
                groups.back().label = std::string(TrimBlanks(v));
            return;
        }
        if (Is(name, "default_path"))
        {
            defaultPath = std::string(TrimBlanks(v).substr(0, sfz::maxPathBytes));
            return;
        }
        if (Is(name, "sample"))
        {
            if (openRegion != nullptr)
                SetSample(*openRegion, defaultPath + std::string(TrimBlanks(v)));
            return;
        }
        struct Field
        {
            const char* name;
            int32_t SFZRegionInfo::*field;
        };
        static const Field fields[] = {
            { "pitch_keycenter", &SFZRegionInfo::keyCentre }, { "offset", &SFZRegionInfo::start },
            { "end", &SFZRegionInfo::end },                   { "lokey", &SFZRegionInfo::keyLow },
            { "hikey", &SFZRegionInfo::keyHigh },             { "lovel", &SFZRegionInfo::velocityLow },
            { "hivel", &SFZRegionInfo::velocityHigh },        { "loop_start", &SFZRegionInfo::loopStart },
            { "loop_end", &SFZRegionInfo::loopEnd },
        };
        for (const auto& f : fields)
            if (Is(name, f.name))
            {
                if (openRegion != nullptr)
                    openRegion->*f.field = ReadInteger(v);
                return;
            }
        Ignored(name);
    }

    void Complete()
    {
        for (size_t g = firstNew; g < groups.size(); ++g)
            for (auto& r : groups[g].regions)
            {
                if (r.sample.empty())
                    SetSample(r, defaultPath);
                if (r.keyLow == 0 && r.keyHigh == 0)
                    r.keyHigh = 127;
                if (r.velocityLow == 0 && r.velocityHigh == 0)
                    r.velocityHigh = 127;
            }
    }

private:
    // The default path is copied into every region, so the paths are bounded apart from the text:
    // past the budget a region keeps no path (and plays nothing); a path longer than any file
    // system takes is cut.
    void SetSample(SFZRegionInfo& region, std::string path)
    {
        if (path.size() > sfz::maxPathBytes)
            path.resize(sfz::maxPathBytes);
        const std::size_t without = pathBytes - region.sample.size();
        if (without + path.size() > sfz::maxSamplePathBytes)
            path.clear();
        pathBytes = without + path.size();
        region.sample = std::move(path);
    }

    void NewGroup()
    {
        openRegion = nullptr;
        if (groups.size() - firstNew >= (size_t) sfz::maxGroups)
            return;
        groups.push_back({ "Group " + std::to_string(groupCounter++), {} });
    }

    void Ignored(std::string_view name)
    {
        if (report == nullptr || name.empty())
            return;
        const size_t blank = name.find_first_of(" \t");
        const std::string shortName(name.substr(0, blank));
        if (! seen.insert(shortName).second)
            return;
        if ((int) report->ignoredOpcodes.size() < SFZReadReport::maxNames)
            report->ignoredOpcodes.push_back(shortName);
        else
            ++report->moreIgnoredOpcodes;
    }

    std::vector<SFZGroupInfo>& groups;
    const size_t firstNew;
    SFZReadReport* report;
    std::string defaultPath;
    std::size_t pathBytes = 0;
    SFZRegionInfo* openRegion = nullptr;
    int groupCounter = 1;
    int regionCount = 0;
    std::unordered_set<std::string> seen;
};

// A text value: up to the next '<', '=', CR or LF. Stopped by '=', it is cut back to the blank
// before the name that ends there (with the blanks between that name and its '='), where the next
// opcode's name starts. Returns the end of the value and sets next.
size_t TextValueEnd(std::string_view t, size_t v, size_t& next)
{
    size_t e = v;
    while (e < t.size() && t[e] != '<' && t[e] != '=' && t[e] != '\r' && t[e] != '\n')
        ++e;
    if (e < t.size() && t[e] == '=')
    {
        // The next name may itself end in blanks ("sample=a.wav pitch_keycenter = 60").
        size_t b = e;
        while (b > v && (t[b - 1] == ' ' || t[b - 1] == '\t'))
            --b;
        while (b > v && t[b - 1] != ' ' && t[b - 1] != '\t')
            --b;
        if (b == v)
        {
            next = v;
            return v;
        }
        next = b;
        return b - 1;
    }
    next = e;
    return e;
}

// One token, read into headers and opcodes.
void ReadToken(std::string_view t, Builder& builder)
{
    size_t pos = 0;
    while (pos < t.size())
    {
        while (pos < t.size() && IsBlank(t[pos]))
            ++pos;
        if (pos >= t.size())
            return;
        if (t[pos] == '<')
        {
            const size_t close = t.find('>', pos + 1);
            if (close == std::string_view::npos)
                return;
            std::string name(t.substr(pos + 1, close - pos - 1));
            for (char& c : name)
                if (c >= 'A' && c <= 'Z')
                    c = char(c - 'A' + 'a');
            builder.Header(name);
            pos = close + 1;
        }
        while (pos < t.size())
        {
            while (pos < t.size() && IsBlank(t[pos]))
                ++pos;
            if (pos >= t.size() || t[pos] == '<')
                break;
            size_t nameEnd = pos;
            while (nameEnd < t.size() && t[nameEnd] != '=' && t[nameEnd] != '<' && t[nameEnd] != '\r' && t[nameEnd] != '\n')
                ++nameEnd;
            const std::string_view name = t.substr(pos, nameEnd - pos);
            if (nameEnd >= t.size() || t[nameEnd] != '=')
            {
                if (name.empty())
                    return;
                builder.Opcode(name, {});
                pos = nameEnd;
                continue;
            }
            const size_t v = nameEnd + 1;
            const char first = v < t.size() ? t[v] : '\0';
            size_t e = v, next = v;
            if (! IsTextOpcode(name) && (first == '-' || IsDigit(first)))
            {
                e = v + 1;
                while (e < t.size() && IsDigit(t[e]))
                    ++e;
                // A fraction stays with its number rather than reading as an opcode of its own.
                if (e + 1 < t.size() && t[e] == '.' && IsDigit(t[e + 1]))
                    for (++e; e < t.size() && IsDigit(t[e]); ++e) {}
                next = e;
            }
            else if (! IsTextOpcode(name) && first == '.')
            {
                while (e < t.size() && (t[e] == '.' || IsDigit(t[e])))
                    ++e;
                next = e;
            }
            else
                e = TextValueEnd(t, v, next);
            builder.Opcode(name, std::string(t.substr(v, e - v)));
            pos = next;
        }
    }
}
} // namespace

bool ParseSFZText(std::string_view text, std::vector<SFZGroupInfo>& groups, SFZReadReport* report)
{
    if (StartsWith(text, "\xEF\xBB\xBF"))
        text.remove_prefix(3);
    const std::string clean = WithoutComments(text);
    const std::string_view t = clean;
    Builder builder(groups, report);
    // Tokens end at CR, LF and TAB outside double quotes.
    size_t start = 0;
    bool quoted = false;
    for (size_t i = 0; i <= t.size(); ++i)
    {
        const bool atEnd = i == t.size();
        if (! atEnd && t[i] == '"')
            quoted = ! quoted;
        if (atEnd || (! quoted && (t[i] == '\r' || t[i] == '\n' || t[i] == '\t')))
        {
            if (i > start)
                ReadToken(t.substr(start, i - start), builder);
            start = i + 1;
        }
    }
    builder.Complete();
    return true;
}
