/*
 * Feeds zip archives built in memory to UnpackPack and checks both its result and what is on disk
 * afterwards. The fixture gives each test a temporary root with the target folder two levels below
 * it, so entries that climb out would land where the tests can look. Covered are normal unpacking,
 * entries that point outside, limits on count and size, and broken archives.
 */
#include "modules/framework/PackUnpacker.h"

#include "modules/framework/ZipFixtures.h"
#include "support/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
struct UnpackFixture : ::testing::Test
{
    void SetUp() override { ASSERT_TRUE(root.createDirectory().wasOk()); }
    void TearDown() override { root.deleteRecursively(); }

    bool Unpack(const ZipFixture& zip, const UnpackLimits& limits = {})
    {
        const auto bytes = zip.Bytes();
        // Reads the bytes in place (false), so they are held in a local that outlives the stream.
        juce::MemoryInputStream in(bytes, false);
        return UnpackPack(&in, folder, limits);
    }

    const juce::File root = UniqueTempFolder("strandel-unpack");
    // Initialised from root, which must therefore be declared first. SetUp creates root alone, not
    // this folder.
    const juce::File folder = root.getChildFile("Patches/Factory");
};
} // namespace

TEST_F(UnpackFixture, EntriesLandInsideTheFolderAndReplaceOldFiles)
{
    folder.getChildFile("Old.patch").create();
    folder.getChildFile("Old.patch").replaceWithText("old");
    ZipFixture zip { { { "Old.patch", "new" }, { "Sub/Deep/b.patch", std::string(100000, 'b') }, { "Empty/", "" } } };
    EXPECT_TRUE(Unpack(zip));
    EXPECT_EQ(folder.getChildFile("Old.patch").loadFileAsString(), "new");
    EXPECT_EQ(folder.getChildFile("Sub/Deep/b.patch").getSize(), 100000);
    EXPECT_TRUE(folder.getChildFile("Empty").isDirectory());
}

TEST_F(UnpackFixture, HostileEntriesAreRefusedAndNothingLeavesTheFolder)
{
    const auto outside = root.getChildFile("outside");
    outside.createDirectory();
    ASSERT_TRUE(folder.createDirectory().wasOk());
    // A link inside the folder that leads out of it: "Through/viaLink.txt" contains no "..", so a
    // check of the path's text alone would let it pass.
    ASSERT_TRUE(outside.createSymbolicLink(folder.getChildFile("Through"), true));
    const auto linkSource = root.getChildFile("linksource");
    ASSERT_TRUE(juce::File("/etc/hostname").createSymbolicLink(linkSource, true));

    // JUCE's getChildFile returns an absolute path as it stands instead of appending it, hence the
    // entry with a full path name.
    ZipFixture zip { { { "../escape.txt", "x" },
                       { "Sub/../../escape2.txt", "x" },
                       { "..\\escape3.txt", "x" },
                       { root.getChildFile("absolute.txt").getFullPathName(), "x" },
                       { "Through/viaLink.txt", "x" },
                       { "good.patch", "kept" } } };
    zip.link = linkSource;
    EXPECT_FALSE(Unpack(zip)); // refused entries make the unpack incomplete
    EXPECT_EQ(folder.getChildFile("good.patch").loadFileAsString(), "kept");
    EXPECT_FALSE(folder.getChildFile("link").exists());
    // Needed besides exists(), which follows links and is also false for one whose target is
    // missing.
    EXPECT_FALSE(folder.getChildFile("link").isSymbolicLink());
    for (const char* name : { "escape.txt", "escape2.txt", "escape3.txt", "absolute.txt" })
        EXPECT_FALSE(root.getChildFile(name).exists()) << name;
    EXPECT_FALSE(root.getChildFile("Patches/escape.txt").exists());
    EXPECT_EQ(outside.getNumberOfChildFiles(juce::File::findFiles), 0);
}

TEST_F(UnpackFixture, LimitsStopBombsAndCrowds)
{
    ZipFixture bomb { { { "bomb.bin", std::string(4 << 20, '\0') } } }; // a few KB packed
    // One entry is far below the count limit, so only the size limit of 1 MB can stop these 4 MB.
    EXPECT_FALSE(Unpack(bomb, { 10000, 1 << 20 }));
    EXPECT_FALSE(folder.getChildFile("bomb.bin").exists()); // the cut file is removed

    ZipFixture crowd;
    for (int i = 0; i < 12; ++i)
        crowd.entries.push_back({ "f" + juce::String(i), "x" });
    EXPECT_FALSE(Unpack(crowd, { 10, 1 << 20 }));
    // The same twelve entries pass with a limit of exactly 12, so the limit itself is still
    // allowed.
    EXPECT_TRUE(Unpack(crowd, { 12, 1 << 20 }));
}

TEST_F(UnpackFixture, TruncatedAndForeignDataGiveFalse)
{
    ZipFixture zip { { { "a.patch", std::string(50000, 'a') }, { "b.patch", std::string(50000, 'b') } } };
    // Stored without compression, so the archive is over 100000 bytes long and the cut at half
    // falls inside the file data. Each cut also loses the end record by which a zip is located.
    zip.level = 0;
    const auto bytes = zip.Bytes();
    for (size_t cut : { size_t(0), size_t(10), bytes.getSize() / 2, bytes.getSize() - 30 })
    {
        juce::MemoryInputStream in(bytes.getData(), cut, false);
        EXPECT_FALSE(UnpackPack(&in, folder, {})) << cut;
    }
    // A central directory that promises more than the entry holds: the short file is removed.
    auto lying = bytes;
    const auto* data = static_cast<const char*>(lying.getData());
    const std::string text(data, lying.getSize());
    // The last central header belongs to b.patch. Its unpacked size is a little-endian field at
    // offset 24, raised below from 50000 to 60000.
    const auto central = text.rfind("PK\x01\x02", text.size() - 1);
    ASSERT_NE(central, std::string::npos);
    const uint32_t promised = juce::ByteOrder::swapIfBigEndian(uint32_t(60000));
    std::memcpy(static_cast<char*>(lying.getData()) + central + 24, &promised, 4);
    juce::MemoryInputStream in(lying, false);
    EXPECT_FALSE(UnpackPack(&in, folder, {}));
    EXPECT_FALSE(folder.getChildFile("b.patch").exists());
    EXPECT_FALSE(UnpackPack(nullptr, folder, {}));
    EXPECT_FALSE(UnpackPack(root.getChildFile("missing.zip"), folder, {}));
}
