// The six SFZ instruments compiled into the program.
#include "app/EmbeddedResources.h"
#include "modules/samplers/formats/SFZInstrument.h"

#include <gtest/gtest.h>

namespace
{
struct GroupRow
{
    const char* label;
    int regions, lowestKey, highestKey;
};

struct InstrumentRow
{
    const char* path;
    const char* resource;
    std::vector<GroupRow> groups;
};

const char* const defaultPath = "/Library/Application Support/GarageBand/Instrument Library/Sampler/Sampler Files/";
} // namespace

TEST(BuiltInInstruments, HoldTheirGroupsRegionsAndKeyCentres)
{
    const std::vector<InstrumentRow> rows = {
        { "/Velmora/Bassoon.sfz", "Bassoon_sfz", { { "Sus", 23, 34, 74 }, { "stacc", 23, 34, 74 } } },
        { "/Velmora/Brass.sfz", "Brass_sfz", { { "Sus", 36, 22, 84 }, { "Stacc", 28, 29, 84 } } },
        { "/Velmora/Cello.sfz", "Cello_sfz",
          { { "Legato Forte", 19, 36, 72 }, { "Legato Mezzo Forte", 19, 36, 72 }, { "Legato Piano", 19, 36, 72 },
            { "Tremolo", 37, 37, 71 }, { "Trills Half Tone", 36, 37, 73 }, { "Trills Whole Tone", 35, 37, 73 },
            { "Pizzicato Forte", 38, 36, 72 }, { "Pizzicato Mezzo Forte", 38, 36, 72 },
            { "Staccato Down", 38, 36, 72 }, { "Staccato Up", 38, 36, 72 } } },
        { "/Velmora/Clarinet.sfz", "Clarinet_sfz", { { "stacc", 22, 50, 91 }, { "sus", 24, 50, 91 } } },
        { "/Velmora/Flute.sfz", "Flute_sfz", { { "stacc", 22, 60, 98 }, { "sus", 22, 60, 98 } } },
        { "/Velmora/Sax.sfz", "Sax_sfz", { { "ALTO SAX", 18, 50, 79 } } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.path);
        std::vector<SFZGroupInfo> groups;
        EXPECT_TRUE(ReadSFZInstrument(row.path, groups));
        ASSERT_EQ(groups.size(), row.groups.size());
        for (size_t g = 0; g < groups.size(); ++g)
        {
            SCOPED_TRACE(row.groups[g].label);
            EXPECT_EQ(groups[g].label, row.groups[g].label);
            const auto& regions = groups[g].regions;
            ASSERT_EQ((int) regions.size(), row.groups[g].regions);
            EXPECT_EQ(regions.front().keyCentre, row.groups[g].lowestKey);
            EXPECT_EQ(regions.back().keyCentre, row.groups[g].highestKey);
            for (size_t r = 0; r < regions.size(); ++r)
            {
                if (r > 0)
                {
                    EXPECT_LE(regions[r - 1].keyCentre, regions[r].keyCentre);
                }
                EXPECT_EQ(regions[r].sample.rfind(defaultPath, 0), 0u) << regions[r].sample;
                const bool wav = regions[r].sample.size() > 4 && regions[r].sample.substr(regions[r].sample.size() - 4) == ".wav";
                EXPECT_EQ(wav, row.resource != std::string("Sax_sfz")) << regions[r].sample;
                EXPECT_EQ(regions[r].keyLow, 0);
                EXPECT_EQ(regions[r].keyHigh, 127);
                EXPECT_EQ(regions[r].velocityHigh, 127);
                EXPECT_EQ(regions[r].loopEnd, 0);
            }
        }
    }
    std::vector<SFZGroupInfo> cello;
    ReadSFZInstrument("/Velmora/Cello.sfz", cello);
    EXPECT_EQ(cello.at(0).regions.at(0).sample, std::string(defaultPath) + "Cellos/Cellos-L_legato_f/VC-L_legato_f_C2.wav");
}

TEST(BuiltInInstruments, AreCrLfTextsThatStartWithTwoEmptyLines)
{
    for (const char* id : { "Bassoon_sfz", "Brass_sfz", "Cello_sfz", "Clarinet_sfz", "Flute_sfz", "Sax_sfz" })
    {
        SCOPED_TRACE(id);
        const EmbeddedResource r = FindEmbeddedResource(id);
        ASSERT_GT(r.size, 4);
        const std::string text(r.data, (size_t) r.size);
        EXPECT_EQ(text.substr(0, 4), "\r\n\r\n");
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
        for (size_t i = 0; i < text.size(); ++i)
        {
            if (text[i] == '\n')
            {
                ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed at " << i;
            }
            else if (text[i] == '\r')
            {
                ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare carriage return at " << i;
            }
        }
        EXPECT_NE(text.find("default_path = /Library/Application Support/GarageBand/Instrument Library/Sampler/Sampler Files/\r\n"),
                  std::string::npos);
    }
}

TEST(BuiltInInstruments, OnlyTheExactPathsAreBuiltIn)
{
    for (const char* path : { "/Velmora/cello.sfz", "/velmora/Cello.sfz", "\\Velmora\\Cello.sfz", "/Velmora/Cello.sfz " })
    {
        std::vector<SFZGroupInfo> groups;
        EXPECT_TRUE(ReadSFZInstrument(path, groups));
        EXPECT_TRUE(groups.empty()) << path << " is read from disk, where there is no such file";
    }
}
