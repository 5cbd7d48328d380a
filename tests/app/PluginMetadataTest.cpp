/*
 * Checks how plug-in metadata, a mark, a whole number and a flag under each name, travels between
 * memory and small record files. Setters change memory, Save writes one name's record into a
 * folder, and Load replaces what is in memory with the records found there. The tests compare raw
 * bytes and follow names that change on their way to a file name.
 */
#include "app/PluginMetadata.h"
#include "support/UniqueTempFolder.h"

#include <gtest/gtest.h>

namespace
{
struct MetadataFolder : ::testing::Test
{
    void SetUp() override { ASSERT_TRUE(folder.createDirectory().wasOk()); }
    void TearDown() override { parent.deleteRecursively(); }

    juce::MemoryBlock Bytes(const juce::String& fileName) const
    {
        juce::MemoryBlock bytes;
        folder.getChildFile(fileName).loadFileAsData(bytes);
        return bytes;
    }

    // The records folder sits one level below a private parent, so a file written one step outside
    // it shows in the parent. The parent is declared first because the folder's initialiser uses
    // it.
    juce::File parent = UniqueTempFolder("strandel-metadata");
    juce::File folder = parent.getChildFile("PluginsMetaData");
    PluginMetadata metadata;
};

juce::MemoryBlock Record(std::initializer_list<uint8_t> bytes)
{
    const std::vector<uint8_t> v(bytes);
    return juce::MemoryBlock(v.data(), v.size());
}
} // namespace

TEST_F(MetadataFolder, RecordsAreMarkValueLittleEndianAndFlag)
{
    // Nothing is set for the name yet, so the value written is the 7 passed to Save; once SetValue
    // has run, the stored number is written instead.
    metadata.Save(folder, "Alpha", 7);
    EXPECT_EQ(Bytes("Alpha.txt"), Record({ 0, 7, 0, 0, 0, 0 }));

    metadata.SetMark("Alpha", true);
    metadata.SetValue("Alpha", -2);
    metadata.SetFlag("Alpha", true);
    metadata.Save(folder, "Alpha", 7);
    // -2 is 0xfffffffe in 32 bits, so its low byte 0xfe comes first.
    EXPECT_EQ(Bytes("Alpha.txt"), Record({ 1, 0xfe, 0xff, 0xff, 0xff, 1 }));

    metadata.SetMark("Alpha", false);
    metadata.SetValue("Alpha", 0x01020304);
    metadata.SetFlag("Alpha", false);
    metadata.Save(folder, "Alpha", 7);
    EXPECT_EQ(Bytes("Alpha.txt"), Record({ 0, 4, 3, 2, 1, 0 }));
}

TEST_F(MetadataFolder, ReadsBackUnderTheFileNameWithoutExtension)
{
    metadata.SetMark("Synth 1.5", true);
    metadata.SetValue("Synth 1.5", 42);
    metadata.Save(folder, "Synth 1.5", 0);
    // The part after the last dot is replaced as if it were an extension, so a reload knows the
    // record as "Synth 1".
    ASSERT_TRUE(folder.getChildFile("Synth 1.txt").existsAsFile());

    PluginMetadata reread;
    reread.Load(folder);
    EXPECT_TRUE(reread.HasMark("Synth 1"));
    EXPECT_EQ(reread.GetValue("Synth 1", -1), 42);
    EXPECT_FALSE(reread.GetFlag("Synth 1"));
    EXPECT_FALSE(reread.HasMark("Synth 1.5"));
    EXPECT_EQ(reread.GetValue("absent", -9), -9);
}

TEST_F(MetadataFolder, RecordsOfAnyLengthReadAsZerosPastTheirEnd)
{
    // A value counts only when its four bytes are complete: "three" holds 5 and 9 after the mark
    // and still reads as 0, not 2309. "five" has the whole value but no flag byte, and in "long" a
    // first byte of 2 is a mark as well.
    struct Case { const char* name; std::vector<uint8_t> bytes; bool mark; int value; bool flag; };
    const Case cases[] = {
        { "empty", {}, false, 0, false },
        { "three", { 1, 5, 9 }, true, 0, false },
        { "five", { 0, 5, 0, 0, 0 }, false, 5, false },
        { "long", { 2, 1, 0, 0, 0, 3, 9, 9, 9, 9, 9, 9 }, true, 1, true },
    };
    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile(juce::String(c.name) + ".txt");
        ASSERT_TRUE(file.create().wasOk()); // JUCE deletes a file replaced by no bytes
        ASSERT_TRUE(c.bytes.empty() || file.replaceWithData(c.bytes.data(), c.bytes.size()));
    }
    ASSERT_TRUE(folder.getChildFile("sub").createDirectory().wasOk());
    ASSERT_TRUE(folder.getChildFile("sub/deep.txt").replaceWithText("x"));

    // Load must drop names that have no record and must not go into subfolders; the "x" in
    // deep.txt is a nonzero byte and would read as a mark.
    metadata.SetMark("stale", true);
    metadata.Load(folder);
    EXPECT_FALSE(metadata.HasMark("stale"));
    EXPECT_FALSE(metadata.HasMark("deep"));
    for (const auto& c : cases)
    {
        EXPECT_EQ(metadata.HasMark(c.name), c.mark) << c.name;
        EXPECT_EQ(metadata.GetValue(c.name, -1), c.value) << c.name;
        EXPECT_EQ(metadata.GetFlag(c.name), c.flag) << c.name;
    }
}

TEST_F(MetadataFolder, HostileNamesStayInsideTheFolder)
{
    const char* const names[] = { "../escape", "../../far", "a/b", "..\\up", "~", "~root", "/abs/x", "", ".",
                                  "..", "name#with@,;", "..." };
    for (const char* name : names)
    {
        metadata.SetMark(name, true);
        metadata.SetValue(name, 3);
        metadata.Save(folder, name, 0);
        // In memory the name is kept as given; the changes apply to the file name.
        EXPECT_TRUE(metadata.HasMark(name)) << name;
        EXPECT_EQ(metadata.GetValue(name, 0), 3) << name;
    }
    EXPECT_EQ(parent.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1); // only the folder
    for (const auto& entry : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFilesAndDirectories))
        EXPECT_EQ(entry.getFile().getParentDirectory(), folder) << entry.getFile().getFullPathName();
    EXPECT_TRUE(folder.getChildFile("name#with@,;.txt").existsAsFile()); // such names are common, kept as they are
    EXPECT_TRUE(folder.getChildFile("__escape.txt").existsAsFile());
}
