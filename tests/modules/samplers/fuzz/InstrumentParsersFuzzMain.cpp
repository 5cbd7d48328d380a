// The instrument-file parsers (SFZ text, EXS24 bytes, consolidated region lists, instrument
// descriptions, raw stereo sample files) built alone under AddressSanitizer and
// UndefinedBehaviorSanitizer, without JUCE: seeded mutations of valid and hostile files for CTest,
// or (with STRANDEL_LIBFUZZER) one parser, named by the environment's STRANDEL_FUZZ_PARSER, as a
// libFuzzer target. Whatever the bytes, what the parsers hand out stays bounded by them.
#include "modules/samplers/EXSWriter.h"
#include "modules/samplers/StereoSampleFile.h"
#include "modules/samplers/formats/ConsolidatedRegionList.h"
#include "modules/samplers/formats/InstrumentDescription.h"
#include "modules/samplers/formats/SFZText.h"
#include "app/sanitize/TextMutation.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

namespace
{
enum Parser
{
    Sfz = 0,
    Exs = 1,
    RegionList = 2,
    Description = 3,
    Stereo = 4,
};

// Returns false when the parse hands out more than its limits or its input allow: group, region
// and ignored-opcode counts stay within the parser's maxima, and text lengths are tied to the
// input size.
bool RunSfz(const uint8_t* data, size_t size)
{
    std::vector<SFZGroupInfo> groups;
    SFZReadReport report;
    ParseSFZText(std::string_view(reinterpret_cast<const char*>(data), size), groups, &report);
    size_t regions = 0;
    for (const auto& g : groups)
    {
        regions += g.regions.size();
        if (g.label.size() > size + 16)
            return false;
        // A region whose low and high key are both 0 counts as a failure, so the parser must not
        // hand one out.
        for (const auto& r : g.regions)
            if (r.sample.size() > 2 * size || (r.keyHigh == 0 && r.keyLow == 0))
                return false;
    }
    return groups.size() <= (size_t) sfz::maxGroups && regions <= (size_t) sfz::maxRegions
           && report.ignoredOpcodes.size() <= (size_t) SFZReadReport::maxNames;
}

bool RunExs(const uint8_t* data, size_t size)
{
    EXSInstrument instrument;
    // A refused file must leave nothing behind: zones, groups and samples are all empty, even if
    // some were read before the error.
    if (! ParseEXSInstrument(data, size, instrument))
        return instrument.zones.empty() && instrument.groups.empty() && instrument.samples.empty();
    const size_t chunks = instrument.zones.size() + instrument.groups.size() + instrument.samples.size();
    std::vector<SFZGroupInfo> groups;
    ConvertEXSInstrument(instrument, groups);
    size_t regions = 0;
    for (const auto& g : groups)
        regions += g.regions.size();
    for (const auto& s : instrument.samples)
        if (s.folder.size() > 256 || s.fileName.size() > 256)
            return false;
    // Each zone, group and sample costs at least one chunk header, so the input size caps their
    // number. Conversion keeps the groups one to one and may drop zones but not multiply them.
    return chunks <= size / exs::headerBytes && groups.size() == instrument.groups.size()
           && regions <= instrument.zones.size();
}

bool RunRegionList(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto lines = ParseRegionList(text);
    ConsolidatedPositionMap positions;
    // Positions are made up, 256 apart, and only for fingerprints among the first eight lines.
    // Later fingerprints have no position, so the group build also meets records it cannot place.
    for (size_t i = 0; i < lines.size() && i < 8; ++i)
        if (lines[i].kind == RegionListLine::Fingerprint)
            positions[(int64_t) i * 256] = lines[i].record;
    std::vector<SFZGroupInfo> groups;
    BuildConsolidatedGroups(lines, positions, "/x.caf", groups);
    // The first two bytes of a record may reach 99; the rest are levels of 0 to 15, one
    // hexadecimal digit each.
    for (const auto& line : lines)
        for (size_t i = 2; i < line.record.size(); ++i)
            if (line.record[i] > 15 || line.record[0] > 99 || line.record[1] > 99)
                return false;
    // Allows one line for every two bytes, plus one so that very short input passes: 3 bytes may
    // give 2 lines.
    return lines.size() <= size / 2 + 1;
}

// The text parse and the layer build over a reader that gives every source one group of the
// label "A": entries and layers stay bounded, every layer's text within the bytes.
bool RunDescription(const uint8_t* data, size_t size)
{
    std::vector<DescriptionEntry> entries;
    // As with the other parsers, a refusal must come with an empty result.
    if (! ParseInstrumentDescription(std::string_view(reinterpret_cast<const char*>(data), size), entries))
        return entries.empty();
    size_t layerCount = 0, sourceCount = 0;
    for (const auto& e : entries)
    {
        (e.isSource ? sourceCount : layerCount)++;
        // The gain test is written as a negated range so that a NaN, which fails both comparisons,
        // is rejected too. Regions must still be empty because the parse alone reads no source.
        if (e.sourcePath.size() > size || e.layer.program.size() > size || ! e.layer.regions.empty()
            || ! (e.layer.gain >= 0.0f && e.layer.gain <= 1.0f) || e.layer.attackSeconds < 0.0 || e.layer.attackSeconds > 10.0)
            return false;
    }
    int reads = 0;
    // Every third read reports failure. The build must stop there: with five sources the first two
    // succeed, the third fails and the others are never asked for, hence at most 3 reads.
    const auto reader = [&reads](const std::string&, SourceKind, std::vector<SFZGroupInfo>& groups) {
        SFZGroupInfo g;
        g.label = "A";
        g.regions.resize(1);
        groups.push_back(g);
        return ++reads % 3 != 0;
    };
    std::vector<DescriptionLayer> layers;
    BuildDescriptionLayers(entries, reader, layers);
    // The number of layers must match the parsed layer entries even when a source failed, since a
    // failure costs regions and not layers.
    return layerCount <= (size_t) description::maxLayers && sourceCount <= (size_t) description::maxSources
           && layers.size() == layerCount && reads <= 3;
}

// Whatever the bytes say, the channels hold no more floats than the bytes could.
bool RunStereo(const uint8_t* data, size_t size)
{
    StereoSample sample;
    const std::string error = ReadStereoSample(data, size, sample);
    if (! error.empty())
        return sample.left.empty() && sample.right.empty() && sample.frames == 0;
    // Writing the sample again may give fewer bytes than came in, because trailing bytes are
    // dropped: 20 bytes with both counts 0 come back as 16.
    return 16 + 4 * (sample.left.size() + sample.right.size()) <= size && sample.frames == (int32_t) sample.left.size()
           && WriteStereoSample(sample).size() <= size;
}

bool RunOne(int parser, const uint8_t* data, size_t size)
{
    switch (parser)
    {
        case Sfz: return RunSfz(data, size);
        case Exs: return RunExs(data, size);
        case Description: return RunDescription(data, size);
        case Stereo: return RunStereo(data, size);
        default: return RunRegionList(data, size);
    }
}

#ifndef STRANDEL_LIBFUZZER
// A file that cannot be opened gives an empty string and no error, so a wrong source path shows up
// only as an empty seed.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Mixes well-formed files with hostile ones. Seeds of 65536 bytes or more are run once by main and
// never mutated, so each parser needs at least one smaller seed to start from.
std::vector<std::string> Seeds(int parser)
{
    if (parser == Sfz)
    {
        std::vector<std::string> seeds;
        for (const char* f : { "/tests/fixtures/samplers/piano_control.sfz", "/tests/fixtures/samplers/defines_and_includes.sfz",
                               "/resources/samplers/Sax.sfz" })
            seeds.push_back(ReadFile(std::string(STRANDEL_SOURCE_DIR) + f));
        // A quoted name of a mebibyte that is never closed, with what looks like another opcode
        // inside it.
        seeds.push_back("<region> sample=\"" + std::string(1 << 20, 'a') + "= lokey=" + std::string(1 << 16, '9'));
        // 65536 equals signs after a one-letter opcode, then a comment that is opened and never
        // closed: both invite repeated scanning over the same text.
        seeds.push_back("<region> a" + std::string(1 << 16, '=') + " /* " + std::string(1 << 16, '/'));
        return seeds;
    }
    if (parser == Exs)
    {
        std::vector<std::string> seeds;
        for (const char* tag : { "SOBT", "JBOS" })
        {
            EXSWriter w(tag);
            w.Chunk(0, 32768 + 16, 16, "instrument");
            w.Zone(0, 0, -6, true, 90000, 80000);
            w.Zone(1, 5, 40, false, 0, 1000);
            w.Group("Sustain");
            w.Group("Other");
            w.Sample("/Library/GarageBand/Cellos", "C3.wav", 33104);
            w.Sample("/Samples", "E3.wav", 32768 + 592);
            seeds.push_back(w.out);
        }
        return seeds;
    }
    // The first text is a complete description, the second has a pitch of 1048576 digits that no
    // integer type can hold, and the third opens 65536 nested braces before as many quotes.
    if (parser == Description)
        return { "Kit : Instrument {\nsource : \"Soft.sfz\" (soft)\nsource : \"/x/Hard.EXS\"\n"
                 "Soft : Layer {\npitch : 36..60\nstrike : 0..100\nprogram : \"Sustain\"\narticulation : legato\n"
                 "gain : -6db\nattack : 20ms\ndelay : 5ms\n}\nHard : Layer {\npitch : 0 . 128\nprogram : Legato Forte\n}\n}\n",
                 "X : Instrument { L : Layer { pitch : " + std::string(1 << 20, '9') + " } }",
                 "X : Instrument {" + std::string(1 << 16, '{') + std::string(1 << 16, '"') };
    if (parser == Stereo)
    {
        StereoSample s;
        s.note = 60;
        s.strike = 81;
        s.left.assign(40, 0.5f);
        s.right.assign(40, -0.25f);
        const auto bytes = WriteStereoSample(s);
        // Leaves 40 frames on the left and 3 on the right, the uneven case the reader accepts.
        s.right.resize(3);
        const auto shorter = WriteStereoSample(s);
        // Ends right after a left count of 0x7FFFFFFF, with no data behind it. The length 12 is
        // given because the zero bytes would otherwise end the string early.
        return { std::string(bytes.begin(), bytes.end()), std::string(shorter.begin(), shorter.end()),
                 std::string("\x3c\0\0\0\x51\0\0\0\xff\xff\xff\x7f", 12) };
    }
    const std::string levels = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
    // The last levels string lacks its first digit and so has 63 instead of 64; the line before it
    // uses underscores as separators instead of spaces.
    return { "Piano :\n[\n   " + levels + " 60 01,\n   " + levels + "_61_02\n]\nStrings:\n[\n   " + levels.substr(1) + " 62 03\n]\n",
             "X:\n" + std::string(1 << 16, ',') + "\n" + std::string(70, '9') };
}
#endif
} // namespace

// The parser a name chooses: sfz (also any other name), exs, list, description or stereo.
static int ParserNamed(const std::string& which)
{
    return which == "exs" ? Exs : which == "list" ? RegionList : which == "description" ? Description
           : which == "stereo" ? Stereo : Sfz;
}

#ifdef STRANDEL_LIBFUZZER
// One binary serves every parser, so that the instrumented sources compile once.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A static local, so the environment is read once on the first input and every later input
    // goes to the same parser.
    static const int parser = [] {
        const char* name = std::getenv("STRANDEL_FUZZ_PARSER");
        return ParserNamed(name != nullptr ? name : "sfz");
    }();
    // A broken bound is no memory error the sanitizers would notice, so it is turned into a crash
    // that libFuzzer records with its input.
    if (! RunOne(parser, data, size))
        std::abort();
    return 0;
}
#else
// instrument_parsers_fuzz_asan <sfz|exs|list|description|stereo> [cases] [seed]
int main(int argc, char** argv)
{
    const std::string which = argc > 1 ? argv[1] : "sfz";
    const int parser = ParserNamed(which);
    const int cases = argc > 2 ? std::atoi(argv[2]) : 2000;
    // The default seed is fixed, so runs repeat. The cases share one generator, so replaying a
    // failed case means running those before it as well.
    std::mt19937 random(argc > 3 ? uint32_t(std::strtoul(argv[3], nullptr, 10)) : 1u);
    const auto seeds = Seeds(parser);
    // Two of these strings begin with a zero byte and need their explicit length; built from a
    // plain literal they would be empty.
    const std::string punctuation = parser == Sfz           ? "<>=\"/*\r\n\t \\"
                                    : parser == Exs         ? std::string("\0\x01\x02\x03\xFF\x80", 6)
                                    : parser == Description ? ":{}()\".\n 9"
                                    : parser == Stereo      ? std::string("\0\x01\x28\xFF\x80\x7F", 6)
                                                            : ":,[]\n 0F";
    // The large seeds run once as they are; the mutations start from the small ones.
    std::vector<const std::string*> small;
    for (const auto& seed : seeds)
        if (seed.size() < 65536)
            small.push_back(&seed);
    int failed = 0;
    // The seeds come on top of the requested cases: 2000 cases with 5 seeds make 2005 runs, and
    // the first 5 numbers printed on failure mean unmutated seeds.
    for (int i = 0; i < cases + (int) seeds.size(); ++i)
    {
        const std::string bytes = i < (int) seeds.size() ? seeds[(size_t) i]
                                                         : MutateText(*small[(size_t) i % small.size()], random, punctuation);
        if (! RunOne(parser, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
        {
            std::printf("case %d failed\n", i);
            ++failed;
        }
    }
    std::printf("%d passed, %d failed\n", cases + (int) seeds.size() - failed, failed);
    return failed == 0 ? 0 : 1;
}
#endif
