// The consolidated CAF import: region lists, the fingerprint scan and the regions it makes.
#include "modules/framework/AudioFormatList.h"
#include "modules/samplers/formats/ConsolidatedInstrument.h"
#include "ConsolidatedFixture.h"

#include <juce_audio_formats/juce_audio_formats.h>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace consolidated_instrument_test
{

namespace
{
constexpr double kRate = 44100.0;
// The last region the import finds starts at frame 20480 and runs 132300 frames, three seconds at
// 44100, so it ends at 152780, inside the 164576 frames here.
constexpr int64_t kFrames = 20480 + 140000 + 4096;

struct Written
{
    // Members initialise in declaration order and folder asks scratch for its path, so scratch has
    // to stay first.
    ScratchFolder scratch;
    std::string folder = scratch.Path("") + "/";
    std::vector<float> signal = ConsolidatedSignal(kRate, kFrames);

    Written(const std::string& cafName, const std::string& listName)
    {
        WriteCaf(scratch.Path(cafName), { signal }, (int) kRate, SF_FORMAT_FLOAT);
        WriteText(folder + listName, ConsolidatedList(signal, kRate));
    }
};
} // namespace

TEST(ConsolidatedRegionList, ParsesGroupsAndFingerprintLines)
{
    // 62 zeros, AF and the six characters after them make 70. Character n of the first 64 goes to
    // record[n + 2], so the A, character 62, is record[64]; the decimal pairs 48 and 07 fill
    // record[0] and record[1].
    const std::string seventy = std::string(62, '0') + "AF" + "x48y07";
    ASSERT_EQ(seventy.size(), 70u);
    // Brackets, the blank line and the 69-character line, which has no comma, leave nothing, while
    // the short line with a comma counts as a fingerprint. Leading spaces go, but the space before
    // the colon stays in the label.
    const auto lines = ParseRegionList("  Piano :  \r\n[\r\n" + seventy + "\r\n" + seventy.substr(1) + "\r\nAbc9,\r\n]\r\n\r\nX:Y:\n");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].kind, RegionListLine::Group);
    EXPECT_EQ(lines[0].label, "Piano ");
    EXPECT_EQ(lines[1].kind, RegionListLine::Fingerprint);
    EXPECT_EQ(lines[1].record[0], 48);
    EXPECT_EQ(lines[1].record[1], 7);
    EXPECT_EQ(lines[1].record[64], 10);
    EXPECT_EQ(lines[1].record[65], 15);
    // A short line: lower-case letters and the missing characters read as non-digits.
    EXPECT_EQ(lines[2].kind, RegionListLine::Fingerprint);
    EXPECT_EQ((std::vector<int> { lines[2].record[0], lines[2].record[1], lines[2].record[2], lines[2].record[3],
                                  lines[2].record[5], lines[2].record[6] }),
              (std::vector<int> { 0, 0, 10, 0, 9, 0 }));
    EXPECT_EQ(lines[3].label, "X");

    // A list names so many samples at most: the scan compares each block with every one.
    std::string many = "G:\n";
    // The group line does not count towards the limit, hence the one added below. 5000 has to stay
    // at or above maxRecords, or the list would not reach it.
    for (int i = 0; i < 5000; ++i)
        many += ",\n";
    EXPECT_EQ(ParseRegionList(many).size(), 1u + consolidated::maxRecords);
}

TEST(ConsolidatedRegionList, TheLastOfSeveralPositionsWinsAndEndsARegionLater)
{
    ConsolidatedRecord record {};
    record[0] = 60;
    record[2] = 15;
    // Both positions hold the same record, so either could serve; 512 wins, and the end is 512 +
    // 132300 = 132812.
    ConsolidatedPositionMap positions { { 0, record }, { 512, record } };
    RegionListLine group;
    group.label = "G";
    RegionListLine print;
    print.kind = RegionListLine::Fingerprint;
    print.record = record;
    // The record stored with the positions has 0 here and the region is found all the same: this
    // element takes no part in the match.
    print.record[1] = 3;
    RegionListLine nowhere = print;
    // One level off by one is enough to lose the match; the region stays in its group with an
    // empty sample and an end of 0.
    nowhere.record[5] = 1;
    std::vector<SFZGroupInfo> groups;
    // The first fingerprint comes before any group and is dropped, which leaves one group with two
    // regions.
    BuildConsolidatedGroups({ print, group, print, nowhere }, positions, "/x.caf", groups);
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].regions.size(), 2u);
    EXPECT_EQ(groups[0].regions[0].sample, "/x.caf");
    EXPECT_EQ(groups[0].regions[0].start, 512);
    EXPECT_EQ(groups[0].regions[0].end, 132812);
    EXPECT_EQ(groups[0].regions[0].keyCentre, 60);
    EXPECT_EQ(groups[0].regions[0].fingerprint[2], 15);
    EXPECT_EQ(groups[0].regions[1].sample, "");
    EXPECT_EQ(groups[0].regions[1].end, 0);
}

TEST(ConsolidatedInstrument, FindsEveryListedSampleInTheFile)
{
    Written w("Mellotron_consolidated.caf", "Mellotron_consolidated.txt");
    juce::AudioFormatManager formats;
    RegisterAudioFormats(formats);
    std::atomic<float> progress { -1.0f };
    std::vector<SFZGroupInfo> groups;
    ASSERT_TRUE(ImportConsolidatedInstrument(w.scratch.Path("Mellotron_consolidated.caf"), w.folder, groups, formats, progress));
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].label, "Piano ");
    EXPECT_EQ(groups[1].label, "Strings");
    ASSERT_EQ(groups[0].regions.size(), 3u);  // the 69-character line is no fingerprint line
    ASSERT_EQ(groups[1].regions.size(), 1u);
    const auto tones = ConsolidatedTones(kRate);
    const SFZRegionInfo* found[] = { &groups[0].regions[0], &groups[0].regions[1], &groups[1].regions[0] };
    // These starts lie closer together than a region is long, so the regions overlap: the first
    // runs from 512 to 132812 and the second begins at 8192.
    const int64_t starts[] = { 512, 8192, 20480 };
    for (int t = 0; t < 3; ++t)
    {
        SCOPED_TRACE(t);
        EXPECT_EQ(found[t]->sample, w.scratch.Path("Mellotron_consolidated.caf"));
        EXPECT_EQ(found[t]->start, starts[t]);
        EXPECT_EQ(found[t]->end, starts[t] + 132300);
        EXPECT_EQ(found[t]->keyCentre, tones[(size_t) t].key);
        EXPECT_EQ(found[t]->fingerprint[0], tones[(size_t) t].key);
        EXPECT_EQ(found[t]->fingerprint[1], t + 1);
    }
    EXPECT_EQ(groups[0].regions[2].sample, "");  // levels found nowhere
    // The last value written belongs to the last match, at frame 20480, not to the end of the
    // file: 2048000 / 164576 is 12.44, rounded to 12.
    EXPECT_EQ(progress.load(), std::round(20480.0 * 100.0 / (double) kFrames));
}

TEST(ConsolidatedInstrument, OnlyTheFiveNamesWithAListImportAnything)
{
    juce::AudioFormatManager formats;
    RegisterAudioFormats(formats);
    std::atomic<float> progress { 0.0f };
    {
        Written w("Studio Violas_consolidated.caf", "Studio Violas_consolidated.txt");
        std::vector<SFZGroupInfo> groups;
        // File and list are both in place, so it is the name that is turned down.
        EXPECT_FALSE(ImportConsolidatedInstrument(w.scratch.Path("Studio Violas_consolidated.caf"), w.folder, groups, formats, progress));
        EXPECT_TRUE(groups.empty());
    }
    {
        Written w("Studio Violas.caf", "Studio Violas.txt");
        std::vector<SFZGroupInfo> groups;
        // An empty folder leads to no list, and the call fails with groups untouched; with the
        // right folder the same file imports.
        EXPECT_FALSE(ImportConsolidatedInstrument(w.scratch.Path("Studio Violas.caf"), "", groups, formats, progress));
        EXPECT_TRUE(groups.empty());
        EXPECT_TRUE(ImportConsolidatedInstrument(w.scratch.Path("Studio Violas.caf"), w.folder, groups, formats, progress));
        EXPECT_EQ(groups.size(), 2u);
    }
    {
        // A list without a decodable file: its groups with empty regions.
        Written w("Liverpool_consolidated.caf", "Liverpool_consolidated.txt");
        WriteText(w.scratch.Path("Liverpool_consolidated.caf"), "caff but not really");
        std::vector<SFZGroupInfo> groups;
        EXPECT_TRUE(ImportConsolidatedInstrument(w.scratch.Path("Liverpool_consolidated.caf"), w.folder, groups, formats, progress));
        ASSERT_EQ(groups.size(), 2u);
        for (const auto& g : groups)
            for (const auto& r : g.regions)
                EXPECT_EQ(r.sample, "");
    }
}
} // namespace consolidated_instrument_test
