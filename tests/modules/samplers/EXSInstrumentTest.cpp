// EXS24 instruments, written by the test in both byte orders.
#include "EXSWriter.h"
#include "SamplerFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>


namespace
{
// A small instrument: two groups (the second empty), three zones of which one has no group.
EXSWriter Instrument(const char* tag)
{
    EXSWriter w(tag);
    w.Chunk(0, 200, 200, "instrument");
    w.Zone(0, 0, -6, true, 90000, 80000);
    w.Zone(-1, 0, 0, false, 0, 1000);
    w.Zone(0, 1, -120, false, 70000, 60000);
    w.Group("Sustain");
    w.Group("Empty");
    w.Sample("/Samples/Strings", "C3.wav");
    w.Sample("/Samples/Strings", "E3 long.wav", 592);
    return w;
}
} // namespace

TEST(EXSInstrument, ReadsBothByteOrdersAndOnlyTheFourTags)
{
    for (const char* tag : { "SOBT", "SOBJ", "TBOS", "JBOS", "SOBX", "tbos", "\0\0\0\0" })
    {
        SCOPED_TRACE(tag);
        bool ok = false;
        const auto groups = Instrument(tag).Parse(&ok);
        const bool known = std::string(tag) == "SOBT" || std::string(tag) == "SOBJ" || std::string(tag) == "TBOS"
                           || std::string(tag) == "JBOS";
        EXPECT_EQ(ok, known);
        if (! known)
            continue;
        ASSERT_EQ(groups.size(), 2u);
        EXPECT_EQ(groups[0].label, "Sustain");
        EXPECT_EQ(groups[1].label, "Empty");
        EXPECT_TRUE(groups[1].regions.empty());
        ASSERT_EQ(groups[0].regions.size(), 2u);
        const auto& a = groups[0].regions[0];
        EXPECT_EQ(a.sample, "/Samples/Strings/C3.wav");
        EXPECT_EQ(a.zoneOption, 1);
        EXPECT_EQ(a.keyCentre, 60);
        EXPECT_EQ(a.keyLow, 48);
        EXPECT_EQ(a.keyHigh, 72);
        EXPECT_EQ(a.velocityLow, 1);
        EXPECT_EQ(a.velocityHigh, 100);
        EXPECT_EQ(a.start, 10);
        EXPECT_EQ(a.end, 80000);
        EXPECT_EQ(a.loopStart, 500);
        EXPECT_EQ(a.loopEnd, 80000);  // the loop ends with the sample
        EXPECT_NEAR(a.gain, 0.5012, 1e-4);
        const auto& b = groups[0].regions[1];
        EXPECT_EQ(b.sample, "/Samples/Strings/E3 long.wav");
        EXPECT_EQ(b.loopStart, 0);
        EXPECT_EQ(b.loopEnd, 0);
        EXPECT_EQ(b.gain, 0.0f);
    }
}

TEST(EXSInstrument, SizeRuleVolumesAndShortFiles)
{
    // The 32768 offset applies only when the first chunk's size is above it too.
    EXSWriter large;
    large.Chunk(0, 32768 + 16, 16, "instrument");
    large.Group("G");
    large.Sample("/f", "x.wav", 33104);
    large.Group("After");  // found where a data size of 336 puts it
    bool ok = false;
    auto groups = large.Parse(&ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[1].label, "After");
    EXSWriter small;
    small.Chunk(0, 200, 200, "instrument");
    small.Sample("/f", "x.wav", 33104);
    small.Parse(&ok);
    EXPECT_FALSE(ok);

    for (const auto& [volume, gain] : std::vector<std::pair<int, float>> { { -120, 0.0f }, { -100, 0.0f }, { 0, 1.0f }, { 40, 39.81f } })
    {
        EXSWriter w;
        w.Chunk(0, 200, 200, "i");
        w.Zone(0, 0, (int8_t) volume, false, 0, 100);
        w.Group("G");
        groups = w.Parse(&ok);
        ASSERT_TRUE(ok);
        EXPECT_NEAR(groups.at(0).regions.at(0).gain, gain, 0.01f) << volume;
        EXPECT_EQ(groups[0].regions[0].sample, "/");  // no sample chunk
    }

    // At most a header: an instrument without chunks. A short zone or an odd sample size fails.
    EXSWriter header;
    header.Chunk(2, 0, 0, "only a header");
    groups = header.Parse(&ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(groups.empty());
    EXSWriter shortZone;
    shortZone.Chunk(1, 103, 103, "zone");
    shortZone.Parse(&ok);
    EXPECT_FALSE(ok);
    EXSWriter oddSample;
    oddSample.Chunk(3, 400, 400, "sample");
    oddSample.Parse(&ok);
    EXPECT_FALSE(ok);
    // A size that points far past the end ends the reading there.
    EXSWriter lying;
    lying.Group("G");
    lying.Chunk(2, 0xFFFFFFFF, 10, "past the end");
    groups = lying.Parse(&ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(groups.size(), 2u);
}

TEST(EXSInstrument, FilesRepairTheOldLibraryFolderOnlyForMissingSamples)
{
    ScratchFolder scratch;
    const std::string old = scratch.Path("Library/GarageBand/Cellos");
    juce::File(old).createDirectory();
    WriteText(old + "/present.wav", "RIFF");
    EXSWriter w;
    w.Chunk(0, 200, 200, "i");
    w.Zone(0, 0, 0, false, 0, 100);
    w.Zone(0, 1, 0, false, 0, 100);
    w.Group("G");
    w.Sample(old, "present.wav");
    w.Sample(old, "missing.wav");
    WriteText(scratch.Path("cellos.exs"), w.out);

    std::vector<SFZGroupInfo> groups;
    ASSERT_TRUE(ReadEXSInstrument(scratch.Path("cellos.exs"), groups));
    ASSERT_EQ(groups.at(0).regions.size(), 2u);
    EXPECT_EQ(groups[0].regions[0].sample, old + "/present.wav");
    EXPECT_EQ(groups[0].regions[1].sample, scratch.Path("Library/Application Support/GarageBand/Cellos") + "/missing.wav");

    // Files above 64 MB read as missing.
    WriteText(scratch.Path("big.exs"), w.out);
    std::filesystem::resize_file(scratch.Path("big.exs"), (64u << 20) + 1);
    std::vector<SFZGroupInfo> big;
    EXPECT_FALSE(ReadEXSInstrument(scratch.Path("big.exs"), big));
    std::filesystem::resize_file(scratch.Path("big.exs"), 64u << 20);
    EXPECT_TRUE(ReadEXSInstrument(scratch.Path("big.exs"), big));

    // Failures append nothing; the browser's query lists nothing.
    groups.assign(1, SFZGroupInfo { "kept", {} });
    EXPECT_FALSE(ReadEXSInstrument(scratch.Path("none.exs"), groups));
    EXPECT_FALSE(ReadEXSInstrument(scratch.folder.getFullPathName().toStdString(), groups));
    WriteText(scratch.Path("bad.exs"), std::string(100, 'x'));
    EXPECT_FALSE(ReadEXSInstrument(scratch.Path("bad.exs"), groups));
    EXPECT_FALSE(ListEXSGroups(scratch.Path("cellos.exs"), groups));
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].label, "kept");
}

// As many groups as zones, the zones of a group scattered through the file: every zone lands in
// its group in file order, one that names no group is left out, and the conversion is one pass.
TEST(EXSInstrument, ManyGroupsConvertZonesInFileOrder)
{
    constexpr int kCount = 60000;
    EXSInstrument instrument;
    instrument.groups.resize(kCount);
    for (int g = 0; g < kCount; ++g)
        instrument.groups[size_t(g)].name = "G" + std::to_string(g);
    for (int i = 0; i < kCount; ++i)
    {
        EXSZone zone;
        zone.groupIndex = i == 5 ? kCount : (i % 3 == 0 ? 7 : 8 + (i * 7919) % (kCount - 8));
        zone.sampleStart = i;
        instrument.zones.push_back(zone);
    }
    std::vector<SFZGroupInfo> groups;
    ConvertEXSInstrument(instrument, groups);
    ASSERT_EQ(groups.size(), size_t(kCount));
    EXPECT_EQ(groups[7].label, "G7");
    size_t regions = 0;
    for (const auto& group : groups)
    {
        regions += group.regions.size();
        for (size_t k = 1; k < group.regions.size(); ++k)
            ASSERT_LT(group.regions[k - 1].start, group.regions[k].start) << group.label;
    }
    EXPECT_EQ(regions, size_t(kCount - 1));
    EXPECT_EQ(groups[7].regions.size(), size_t(kCount / 3));
}
