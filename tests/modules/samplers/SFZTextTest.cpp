// The SFZ reader: the edge cases of its subset, and instrument files as users have them.
#include "modules/samplers/formats/SFZInstrument.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <filesystem>
#include <sstream>

namespace
{
// "label: [sample k<centre> <keys> v<velocities>] ..." per group, groups joined by " | ".
std::string Describe(const std::vector<SFZGroupInfo>& groups)
{
    std::ostringstream out;
    for (size_t g = 0; g < groups.size(); ++g)
    {
        out << (g ? " | " : "") << groups[g].label << ":";
        // A region without a sample prints as "[ k0", the blank after the bracket following an
        // empty name.
        for (const auto& r : groups[g].regions)
            out << " [" << r.sample << " k" << r.keyCentre << " " << r.keyLow << "-" << r.keyHigh << " v"
                << r.velocityLow << "-" << r.velocityHigh << "]";
    }
    return out.str();
}

// ParseSFZText must succeed even on empty or malformed text; bad input shows in the groups and the
// report, not in the result.
std::string Parse(const std::string& text, SFZReadReport* report = nullptr)
{
    std::vector<SFZGroupInfo> groups;
    EXPECT_TRUE(ParseSFZText(text, groups, report));
    return Describe(groups);
}

// An empty name gives the samplers folder itself, which the last test uses as a path that is not a
// file.
std::string Fixture(const char* name)
{
    return juce::File(STRANDEL_FIXTURES_DIR "/samplers").getChildFile(name).getFullPathName().toStdString();
}
} // namespace

TEST(SFZText, ReadsItsSubsetAsDecided)
{
    struct Case
    {
        const char* text;
        // The expected text in Describe's form. A region that names neither key limit spans 0-127,
        // but with lokey=60 alone the upper limit is 0, hence 60-0.
        const char* groups;
    };
    // A region met before a <group> gets a group of its own, so the <group> after it is number 2.
    // Header names ignore case, but "<group >" with a blank is no header, so both regions stay in
    // Group 1. A lokey=40 on a group is not passed on to its region, which keeps 0-127.
    const Case cases[] = {
        { "", "" },
        { "<region>\n<group>\n<region>", "Group 1: [ k0 0-127 v0-127] | Group 2: [ k0 0-127 v0-127]" },
        { "<Group>\n<REGION>\n<group >\n<region>", "Group 1: [ k0 0-127 v0-127] [ k0 0-127 v0-127]" },
        { "default_path = /x/\n<group>\n<region>\nsample = Alto Sax/YTASMLNOMD2X2",
          "Group 1: [/x/Alto Sax/YTASMLNOMD2X2 k0 0-127 v0-127]" },
        // Sample values are text whatever their first character.
        { "default_path = /x/\n<region>\nsample=01.wav\n<region>\nsample = 01.wav",
          "Group 1: [/x/01.wav k0 0-127 v0-127] [/x/01.wav k0 0-127 v0-127]" },
        { "default_path=../Samples/\n<region> sample=a.wav", "Group 1: [../Samples/a.wav k0 0-127 v0-127]" },
        { "<region>\nlokey=60 hikey=72 sample=a.wav", "Group 1: [a.wav k0 60-72 v0-127]" },
        { "<region> sample=a b.wav pitch_keycenter = 61 hikey =9", "Group 1: [a b.wav k61 0-9 v0-127]" },
        // Longer names are other opcodes, not the ones they begin with.
        { "<region> sample=a.wav sample_quality=2 lokey=3 lokey_cc1=9 pitch_keycenter_x=5",
          "Group 1: [a.wav k0 3-0 v0-127]" },
        { "<region> lokey=60\n<region>", "Group 1: [ k0 60-0 v0-127] [ k0 0-127 v0-127]" },
        { "<region> pitch_keycenter=c4\n<region> pitch_keycenter = 60\n<region> pitch_keycenter=60 sample=b",
          "Group 1: [ k0 0-127 v0-127] [ k60 0-127 v0-127] [b k60 0-127 v0-127]" },
        { "<region> sample = Strings\\Cello\\C2.wav", "Group 1: [Strings/Cello/C2.wav k0 0-127 v0-127]" },
        { "<group> lokey=40 group_label=Low\n<region>", "Low: [ k0 0-127 v0-127]" },
        // Trailing blanks leave paths and labels; an empty sample is the final default path.
        { "<group>\ngroup_label=  Soft   \n<region>\nsample=  a b.wav   \ndefault_path=/late/  \n<region>",
          "Soft: [a b.wav k0 0-127 v0-127] [/late/ k0 0-127 v0-127]" },
        // A commented-out region does not sound; the lines after it keep their place.
        { "<region> sample=a // <region> sample=b\n/* <region>\nsample=c */<region> sample=d",
          "Group 1: [a k0 0-127 v0-127] [d k0 0-127 v0-127]" },
        { "group_label=Nothing\nsample=x\n<region> hivel=100 lovel=10 end=-5 offset=7",
          "Group 1: [ k0 0-127 v10-100]" },
        // Unterminated header and quotes: what follows is one token.
        { "<region\n<region> sample=\"a\nb\"", "Group 1: [\"a k0 0-127 v0-127]" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parse(c.text), c.groups) << c.text;
}

TEST(SFZText, NumbersKeepTheirTypingAndLimits)
{
    std::vector<SFZGroupInfo> groups;
    // offset_random must not overwrite offset, which keeps its sign. The end value is cut to the
    // 32-bit maximum, "+5" reads as 5 and a lone "-" as 0.
    ParseSFZText("<region> offset=-12 offset_random=100 end=99999999999 loop_start=200 loop_end=4000 hikey=+5 lokey=-", groups);
    ASSERT_EQ(groups.size(), 1u);
    const auto& r = groups[0].regions.at(0);
    EXPECT_EQ(r.start, -12);
    EXPECT_EQ(r.end, INT32_MAX);
    EXPECT_EQ(r.loopStart, 200);
    EXPECT_EQ(r.loopEnd, 4000);
    EXPECT_EQ(r.keyLow, 0);
    EXPECT_EQ(r.keyHigh, 5);
    EXPECT_FLOAT_EQ(r.gain, 1.0f);
    // Parsing fills in names and numbers; it loads no samples, so the pointer is still null.
    EXPECT_EQ(r.left, nullptr);
}

TEST(SFZText, PathsStayBoundedWhateverTheText)
{
    // One long default path copied into many regions: each path is cut, and all of them together
    // stop at the budget instead of growing with the square of the text.
    std::string text = "default_path=" + std::string(5000, 'p') + "\n";
    // Without a limit, 20,000 copies of a 5,000-byte path would take 100 million bytes.
    for (int r = 0; r < 20000; ++r)
        text += "<region>";
    std::vector<SFZGroupInfo> groups;
    ParseSFZText(text, groups);
    ASSERT_EQ(groups.size(), 1u);
    // Running out of budget costs a region its path, not its place: all 20,000 remain, some with
    // an empty sample.
    ASSERT_EQ(groups[0].regions.size(), 20000u);
    size_t withPath = 0;
    for (const auto& r : groups[0].regions)
    {
        ASSERT_LE(r.sample.size(), sfz::maxPathBytes);
        withPath += r.sample.empty() ? 0 : 1;
    }
    // Each path that is kept has the full cut length, so the number that fits is the budget
    // divided by that length.
    EXPECT_EQ(withPath, sfz::maxSamplePathBytes / sfz::maxPathBytes);
}

TEST(SFZText, ReportsEachIgnoredOpcodeOnceAndAtMostSixteenNames)
{
    SFZReadReport report;
    // "a" and "cutoff" come twice, the latter in two regions, yet each is listed once, in order of
    // first appearance. hikey is understood and so is not reported.
    Parse("<region> a=1 b=2 a=3 ampeg_release=0.5 cutoff=1200.5\n<region> cutoff=3 hikey=4", &report);
    EXPECT_EQ(report.ignoredOpcodes, (std::vector<std::string> { "a", "b", "ampeg_release", "cutoff" }));
    EXPECT_EQ(report.moreIgnoredOpcodes, 0);

    std::string many = "<region>";
    // Twenty names, each given twice: op0 to op15 fill the list, and op16 to op19 are counted by
    // name, not by use, which makes 4 and not 8.
    for (int i = 0; i < 20; ++i)
        many += " op" + std::to_string(i) + "=1 op" + std::to_string(i) + "=2";
    SFZReadReport full;
    Parse(many, &full);
    EXPECT_EQ(full.ignoredOpcodes.size(), 16u);
    EXPECT_EQ(full.ignoredOpcodes.back(), "op15");
    EXPECT_EQ(full.moreIgnoredOpcodes, 4);
}

TEST(SFZText, ReadsInstrumentFilesAsUsersHaveThem)
{
    const std::string folder = STRANDEL_FIXTURES_DIR "/samplers/";
    {
        SFZReadReport report;
        std::vector<SFZGroupInfo> groups;
        // Unlike the text parser, the file reader puts the instrument's folder before relative
        // sample paths. The ".." in a path stays as written, so paths must be compared in that
        // form.
        EXPECT_TRUE(ReadSFZInstrument(Fixture("piano_control.sfz"), groups, &report));
        EXPECT_EQ(Describe(groups),
                  "Soft Layer: [" + folder + "Samples/Piano/Piano C4.wav k60 58-62 v0-127] ["
                      + folder + "Samples/Piano/../Shared/Piano D4.wav k62 63-65 v0-127]"
                      " | Loud: [" + folder + "Samples/Piano/Piano C4 loud.wav k0 58-62 v64-127] ["
                      + folder + "Samples/Piano/Piano C4 loud 2.wav k0 58-62 v0-63]");
        EXPECT_EQ(report.ignoredOpcodes,
                  (std::vector<std::string> { "amp_veltrack", "ampeg_release", "cutoff", "seq_length" }));
    }
    {
        SFZReadReport report;
        std::vector<SFZGroupInfo> groups;
        // $ROOT stays in the sample name because a #define is not applied; both directives are
        // reported as ignored opcodes instead.
        ReadSFZInstrument(Fixture("defines_and_includes.sfz"), groups, &report);
        EXPECT_EQ(Describe(groups), "Strings: [" + folder + "violin $ROOT.wav k0 0-127 v0-127] [" + folder
                                        + "01.wav k72 70-74 v0-127]");
        ASSERT_EQ(groups.size(), 1u);
        const auto& r = groups[0].regions.at(1);
        EXPECT_EQ(r.start, 100);
        EXPECT_EQ(r.end, 44100);
        EXPECT_EQ(r.loopStart, 200);
        EXPECT_EQ(r.loopEnd, 40000);
        EXPECT_EQ(report.ignoredOpcodes, (std::vector<std::string> { "#define", "#include" }));
    }
}

TEST(SFZText, MissingFilesAndFoldersReadAsEmptyText)
{
    // Text above 32 MB reads as missing (a sparse file: only its first bytes are written).
    const juce::File big = juce::File::createTempFile(".sfz");
    ASSERT_TRUE(big.replaceWithText("<region> sample=a.wav\n"));
    // 32u << 20 is 33,554,432 bytes: one byte more is refused, while exactly that size is still
    // read. The grown part reads as zero bytes, which must not add a group.
    std::filesystem::resize_file(big.getFullPathName().toStdString(), (32u << 20) + 1);
    std::vector<SFZGroupInfo> none;
    ReadSFZInstrument(big.getFullPathName().toStdString(), none);
    EXPECT_TRUE(none.empty());
    std::filesystem::resize_file(big.getFullPathName().toStdString(), 32u << 20);
    // The refused read left the vector empty, so the one group found now comes from this read.
    ReadSFZInstrument(big.getFullPathName().toStdString(), none);
    EXPECT_EQ(none.size(), 1u);
    big.deleteFile();

    // A missing file, a folder and an empty path all return true with no groups, so the result
    // alone does not tell a caller that nothing was there to read.
    for (const std::string& path : { Fixture("no such file.sfz"), Fixture(""), std::string() })
    {
        std::vector<SFZGroupInfo> groups;
        EXPECT_TRUE(ReadSFZInstrument(path, groups)) << path;
        EXPECT_TRUE(groups.empty()) << path;
    }
}
