/*
 * Turns Scala text into a scale and a keyboard mapping, and the two into a table of 512 frequency
 * ratios. Text is first split into numbered content lines, so the parsers can address lines by
 * position and still name the source line in an error. Files pass through a size-limited reader
 * into the same parsers, and their path becomes the name. The Tuning constructor does the
 * arithmetic once, from key to degree to cents to ratio, which leaves a lookup as a plain array
 * read.
 */
#include "modules/notes/Tunings.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace Tunings
{
namespace
{
// Lines split on LF, CR LF or CR; comment lines ("!" first) dropped; numbered from 1.
struct Line
{
    std::string text;
    int number;
};

// Empty lines inside the text are kept, because a line's position gives it its meaning: an empty
// first line is a scale with an empty description.
std::vector<Line> ContentLines(const std::string& text)
{
    std::vector<Line> lines;
    size_t start = 0;
    int number = 0;
    while (start <= text.size())
    {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        ++number;
        if (!(end == text.size() && start == end)) // no empty line after the last break
            if (end == start || text[start] != '!')
                lines.push_back({ text.substr(start, end - start), number });
        if (end == text.size())
            break;
        // CR LF is stepped over as one break. Taken as two, it would insert an empty line,
        // shifting both the positions and the reported numbers.
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

const char* SkipBlanks(const std::string& s)
{
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end && IsBlank(*p))
        ++p;
    return p;
}

[[noreturn]] void Fail(const std::string& what, int line)
{
    throw TuningError(what + (line > 0 ? " (line " + std::to_string(line) + ")" : std::string()));
}

// A decimal integer at the start of the line after blanks; the rest of the line is ignored.
bool ReadInt(const std::string& s, int64_t& out)
{
    const char* p = SkipBlanks(s);
    const char* end = s.data() + s.size();
    // std::from_chars accepts a minus sign but no plus, so the plus is skipped by hand. A value
    // too large for 64 bits comes back as an error and makes the result false.
    if (p < end && *p == '+')
        ++p;
    const auto r = std::from_chars(p, end, out);
    return r.ec == std::errc() && r.ptr != p;
}

bool ReadDouble(const char* p, const char* end, double& out)
{
    if (p < end && *p == '+')
        ++p;
    const auto r = std::from_chars(p, end, out, std::chars_format::general);
    return r.ec == std::errc() && r.ptr != p;
}

constexpr int64_t maxRatioPart = 2147483647;

// A positive integer of at most 2147483647; p moves past it.
bool ReadRatioPart(const char*& p, const char* end, int64_t& out)
{
    // The digit test keeps out a sign, which std::from_chars would partly accept. On failure p
    // stays where it was.
    if (p >= end || *p < '0' || *p > '9')
        return false;
    const auto r = std::from_chars(p, end, out);
    if (r.ec != std::errc() || out < 1 || out > maxRatioPart)
        return false;
    p = r.ptr;
    return true;
}

// Only the first word of the line counts; what follows a blank is ignored. A decimal point makes
// it cents, anything else a ratio: "701.955" is cents, "3/2" comes to about 701.955 cents, and a
// bare "2" means 2/1, or 1200 cents.
Tone ParseTone(const Line& line)
{
    const char* p = SkipBlanks(line.text);
    const char* end = line.text.data() + line.text.size();
    const char* valueEnd = p;
    while (valueEnd < end && !IsBlank(*valueEnd))
        ++valueEnd;
    if (p == valueEnd)
        Fail("A pitch line is blank", line.number);
    Tone t;
    t.lineno = line.number;
    t.stringRep.assign(p, valueEnd);
    if (t.stringRep.find('.') != std::string::npos)
    {
        t.type = Tone::kToneCents;
        if (!ReadDouble(p, valueEnd, t.cents) || !std::isfinite(t.cents))
            Fail("A cents value is unreadable", line.number);
    }
    else
    {
        t.type = Tone::kToneRatio;
        if (!ReadRatioPart(p, valueEnd, t.ratio_n))
            Fail("A ratio needs a positive numerator of at most 2147483647", line.number);
        t.ratio_d = 1;
        if (p < valueEnd && *p == '/')
        {
            ++p;
            if (!ReadRatioPart(p, valueEnd, t.ratio_d))
                Fail("A ratio needs a positive denominator of at most 2147483647", line.number);
        }
        // Both parts are at least 1 here, so the division and the logarithm stay finite.
        t.cents = 1200.0 * std::log2(double(t.ratio_n) / double(t.ratio_d));
    }
    t.floatValue = t.cents / 1200.0 + 1.0;
    return t;
}

std::string ReadLimitedFile(const std::string& path, const char* kind)
{
    std::error_code ec;
    const std::filesystem::path p(path);
    if (!std::filesystem::is_regular_file(p, ec))
        throw TuningError(std::string("No readable ") + kind + " file: " + path);
    // The size is checked before the buffer is made, so an oversized file costs no memory.
    const auto size = std::filesystem::file_size(p, ec);
    if (ec || size > maxFileBytes)
        throw TuningError(std::string("The ") + kind + " file is too large: " + path);
    std::ifstream in(p, std::ios::binary);
    if (!in)
        throw TuningError(std::string("No readable ") + kind + " file: " + path);
    std::string text;
    text.resize(size_t(size));
    in.read(text.data(), std::streamsize(size));
    // The file may have shrunk since its size was taken; keeping only the bytes that arrived stops
    // zero padding from being parsed as text.
    text.resize(size_t(in.gcount()));
    return text;
}

// C++ division rounds toward zero, but keys below the middle key need rounding down: -1 over 12
// gives -1 here, and Mod then gives 11, a valid index.
int64_t FloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

int64_t Mod(int64_t a, int64_t b)
{
    return a - FloorDiv(a, b) * b;
}
}

const std::string& evenTemperament12NoteText()
{
    static const std::string text = "! 12 Tone Equal Temperament.scl\n"
                                    "!\n"
                                    "12 Tone Equal Temperament | ED2-12 - Equal division of harmonic 2 into 12 parts\n"
                                    " 12\n"
                                    "!\n"
                                    " 100.00000\n 200.00000\n 300.00000\n 400.00000\n 500.00000\n 600.00000\n"
                                    " 700.00000\n 800.00000\n 900.00000\n 1000.00000\n 1100.00000\n 2/1\n";
    return text;
}

Scale evenTemperament12NoteScale()
{
    return parseSCLData(evenTemperament12NoteText());
}

Scale parseSCLData(const std::string& text)
{
    const std::vector<Line> lines = ContentLines(text);
    if (lines.empty())
        Fail("The scale has no description", 0);
    if (lines.size() < 2)
        Fail("The scale has no note count", 0);
    Scale s;
    s.rawText = text;
    s.description = lines[0].text;
    int64_t n = 0;
    if (!ReadInt(lines[1].text, n))
        Fail("The scale has no note count", lines[1].number);
    if (n < 1)
        Fail("The note count is below 1", lines[1].number);
    // Compared before the loop, so a huge count fails here instead of driving the indexing past
    // the last line. Lines beyond the count are ignored.
    if (int64_t(lines.size()) - 2 < n)
        Fail("The scale has fewer pitches than its count", 0);
    for (int64_t i = 0; i < n; ++i)
        s.tones.push_back(ParseTone(lines[size_t(2 + i)]));
    s.count = int(n);
    return s;
}

KeyboardMapping parseKBMData(const std::string& text)
{
    const std::vector<Line> lines = ContentLines(text);
    static const char* const header[] = { "map size", "first key", "last key", "middle key", "reference key",
                                          "reference frequency", "formal octave degree" };
    KeyboardMapping k;
    k.rawText = text;
    int64_t values[7] = {};
    double frequency = 0.0;
    for (size_t h = 0; h < 7; ++h)
    {
        if (h >= lines.size())
            Fail(std::string("The mapping has no ") + header[h], 0);
        const Line& line = lines[h];
        // The frequency is the one header value that may have a fraction, so it bypasses the
        // integer path.
        if (h == 5)
        {
            const char* p = SkipBlanks(line.text);
            if (!ReadDouble(p, line.text.data() + line.text.size(), frequency) || !std::isfinite(frequency) ||
                !(frequency > 0.0))
                Fail("The reference frequency is not a positive number", line.number);
            continue;
        }
        if (!ReadInt(line.text, values[h]) || values[h] < std::numeric_limits<int>::min() ||
            values[h] > std::numeric_limits<int>::max())
            Fail(std::string("The ") + header[h] + " is no number", line.number);
    }
    if (values[0] < 0 || values[0] > maxMapSize)
        Fail("The map size is outside 0.." + std::to_string(maxMapSize), lines[0].number);
    k.count = int(values[0]);
    k.firstMidi = int(values[1]);
    k.lastMidi = int(values[2]);
    k.middleNote = int(values[3]);
    k.tuningConstantNote = int(values[4]);
    k.tuningFrequency = frequency;
    k.octaveDegrees = int(values[6]);
    for (size_t i = 7; i < lines.size(); ++i)
    {
        const Line& line = lines[i];
        const char* p = SkipBlanks(line.text);
        if (p == line.text.data() + line.text.size())
            continue; // blank lines carry nothing
        // With a map size of 0 this refuses the first entry that is not blank.
        if (int64_t(k.keys.size()) >= k.count)
            Fail("The mapping has more entries than its size", line.number);
        int64_t degree = 0;
        if (*p == 'x' || *p == 'X')
            k.keys.push_back(-1);
        else if (ReadInt(line.text, degree) && degree >= 0 && degree <= std::numeric_limits<int>::max())
            k.keys.push_back(int(degree));
        else
            Fail("A mapping entry is neither a degree nor x", line.number);
    }
    // A list shorter than the map size is filled with unmapped keys, which gives the constructor
    // the equal lengths it demands.
    while (int64_t(k.keys.size()) < k.count)
        k.keys.push_back(-1);
    return k;
}

Scale readSCLFile(const std::string& path)
{
    Scale s = parseSCLData(ReadLimitedFile(path, "scale"));
    s.name = path;
    return s;
}

KeyboardMapping readKBMFile(const std::string& path)
{
    KeyboardMapping k = parseKBMData(ReadLimitedFile(path, "keyboard mapping"));
    k.name = path;
    return k;
}

Tuning::Tuning() : Tuning(evenTemperament12NoteScale(), KeyboardMapping()) {}

Tuning::Tuning(const Scale& s, const KeyboardMapping& k) : scale(s), mapping(k)
{
    // A Scale can be filled in without the parser, so the sizes are checked again. The code below
    // divides by the count, takes the last tone and indexes the keys without further tests.
    if (s.count < 1 || int(s.tones.size()) != s.count)
        throw TuningError("The scale has no tones");
    if (k.count < 0 || int(k.keys.size()) != k.count)
        throw TuningError("The mapping's entries do not match its size");
    const int64_t n = s.count;
    const double period = s.tones.back().cents;
    // The degree of a key, or false when the key is unmapped.
    auto degree = [&](int64_t key, int64_t& d) {
        // Widened to 64 bits first, since a middle key near the int limits would overflow the
        // subtraction.
        const int64_t o = key - int64_t(k.middleNote);
        if (k.count == 0)
        {
            d = o;
            return true;
        }
        const int entry = k.keys[size_t(Mod(o, k.count))];
        if (entry < 0)
            return false;
        // The map repeats in both directions, moving by octaveDegrees each time. With size 12,
        // octave degree 12 and middle key 60, key 59 has o = -1: it uses entry 11 and one repeat
        // down, so an entry of 11 gives degree -1.
        d = int64_t(entry) + int64_t(k.octaveDegrees) * FloorDiv(o, k.count);
        return true;
    };
    auto cents = [&](int64_t d) {
        const int64_t step = Mod(d, n);
        // Degree 0 is the implicit 1/1 and has no tone, hence the shift by one. In 12 equal tones
        // degree 13 is 1200 + 100 = 1300 cents, and degree -1 is -1200 + 1100 = -100.
        return double(FloorDiv(d, n)) * period + (step == 0 ? 0.0 : s.tones[size_t(step - 1)].cents);
    };
    int64_t referenceDegree = 0;
    if (!degree(k.tuningConstantNote, referenceDegree))
        throw TuningError("The reference key has no scale degree");
    // Subtracting this from each mapped key's cents puts the reference key exactly on the
    // reference frequency, whatever its degree.
    const double referenceCents = cents(referenceDegree);
    for (int i = 0; i < N; ++i)
    {
        const int key = lowestKey + i;
        int64_t d = 0;
        double r;
        // The key range is tested before the map, so keys outside it keep equal temperament even
        // where their map entry is x. Inside it, an unmapped key gets 0, the mark isMidiNoteMapped
        // looks for.
        if (key < k.firstMidi || key > k.lastMidi)
            r = std::pow(2.0, key / 12.0);
        else if (!degree(key, d))
            r = 0.0;
        else
            r = k.tuningFrequency * std::pow(2.0, (cents(d) - referenceCents) / 1200.0) / MIDI_0_FREQ;
        // Finite cents can still overflow the power, for example with an enormous period repeated
        // over many keys.
        if (!std::isfinite(r))
            throw TuningError("The scale and the mapping give a key no usable frequency");
        ratios[size_t(i)] = r;
    }
}
}
