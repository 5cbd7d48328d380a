/*
 * Checks the archive tree at two levels: the bytes it stores and reads back, and its behaviour as
 * a file tree in memory. Trees are built with WriteFile and OpenFolder, turned into plain bytes
 * with WriteUncompressed or into a zstd frame with SaveTo, and read again through
 * OpenArchiveBuffer for plain bytes, OpenCompressedArchive for packed ones and OpenArchiveFile for
 * files. Two trees count as equal when their plain bytes match. Other tests put archives together
 * by hand from little-endian integers, to feed the reader data that the writer would not produce.
 */
#include "modules/framework/ArchiveFileTree.h"
#include "modules/framework/DataDecoding.h"
#include "modules/framework/DataFiles.h"

#include "TemporaryHomeEnvironment.h"
#include "TestFiles.h"

#include "app/TreeTextNode.h"

#include <zstd.h>

namespace
{
Bytes Uncompressed(const ArchiveFileTree& tree)
{
    ByteBuffer plain;
    EXPECT_TRUE(tree.WriteUncompressed(plain));
    return BytesOf(plain);
}

Bytes Stored(ArchiveFileTree& tree)
{
    ByteBuffer packed;
    EXPECT_TRUE(tree.SaveTo(packed));
    return BytesOf(packed);
}

// Lays the value out little-endian whatever the host's byte order: 704 is 0x2C0 and becomes C0 02
// 00 00.
Bytes Int32(std::int32_t v)
{
    return { (std::uint8_t) v, (std::uint8_t) (v >> 8), (std::uint8_t) (v >> 16), (std::uint8_t) (v >> 24) };
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A tree with files, a folder with a file and a sub-folder, and binary data.
void Fill(ArchiveFileTree& tree)
{
    tree.WriteFile("song.patch", "\"Song\" : Patch\n", 15);
    auto* folder = tree.OpenFolder("song", true);
    const Bytes state = NoiseBytes(3000, 9);
    folder->WriteFile("plugin 2.bin", state.data(), (int) state.size());
    folder->OpenFolder("deeper", true)->WriteFile("x", "1", 1);
    tree.WriteFile("empty", nullptr, 0);
}

std::vector<std::string> Names(FileTree& tree)
{
    std::vector<std::string> names;
    tree.ListFiles(names, false, "");
    return names;
}

void ExpectSameTree(ArchiveFileTree& a, ArchiveFileTree& b)
{
    EXPECT_TRUE(Uncompressed(a) == Uncompressed(b));
}
} // namespace

TEST(ArchiveFormat, StoredBytesOfSmallTrees)
{
    ArchiveFileTree empty;
    // Twelve bytes make an empty archive: the tag 704, the number 514 and a count of 0 entries,
    // four bytes each.
    EXPECT_TRUE(Uncompressed(empty) == (Bytes { 0xC0, 0x02, 0, 0, 0x02, 0x02, 0, 0, 0, 0, 0, 0 }));

    ArchiveFileTree one;
    one.WriteFile("a.patch", "xyz", 3);
    // One entry is the marker 1111, the name with its NUL, the data length, the data and the count
    // of its own entries. The explicit length 8 keeps the NUL in the string.
    const Bytes expected = Concat({ Int32(704), Int32(514), Int32(1), Int32(1111), BytesOf(std::string("a.patch\0", 8)), Int32(3), BytesOf("xyz"), Int32(0) });
    EXPECT_TRUE(Uncompressed(one) == expected);

    // Stored as one zstd frame whose content is those bytes.
    const Bytes packed = Stored(one);
    // zstd answers with a very large number when the frame does not state its content size, so
    // this also requires the writer to put the size in the frame header.
    ASSERT_EQ(ZSTD_getFrameContentSize(packed.data(), packed.size()), expected.size());
    ByteBuffer plain;
    std::string error;
    DecodeFileData(error, packed.data(), packed.size(), dataKindZstd, &plain);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(BytesOf(plain) == expected);
}

TEST(ArchiveFormat, EntriesAreStoredInByteOrderOfTheirNames)
{
    ArchiveFileTree tree;
    for (const char* name : { "plugin 2.bin", "alpha", "plugin 10.bin", "Zeta" })
        tree.WriteFile(name, "d", 1);
    // Names are compared as raw bytes, so capitals come first (Z is 0x5A, a is 0x61) and digits
    // are not read as numbers: "plugin 10" sorts before "plugin 2" because the character 1 is less
    // than 2.
    EXPECT_EQ(Names(tree), (std::vector<std::string> { "Zeta", "alpha", "plugin 10.bin", "plugin 2.bin" }));

    const Bytes plain = Uncompressed(tree);
    const std::string text(plain.begin(), plain.end());
    EXPECT_LT(text.find("Zeta"), text.find("alpha"));
    EXPECT_LT(text.find("alpha"), text.find("plugin 10.bin"));
    EXPECT_LT(text.find("plugin 10.bin"), text.find("plugin 2.bin"));
}

TEST(ArchiveFormat, RoundTripsThroughStorage)
{
    ArchiveFileTree tree;
    Fill(tree);
    const Bytes packed = Stored(tree);

    auto back = OpenCompressedArchive(packed.data(), packed.size());
    ASSERT_NE(back, nullptr);
    ExpectSameTree(tree, *back);
    ByteBuffer state;
    EXPECT_EQ(back->OpenFolder("song")->ReadFile("plugin 2.bin", state), "");
    EXPECT_TRUE(BytesOf(state) == NoiseBytes(3000, 9));

    ScratchFolder scratch;
    const auto file = scratch / "song.patch";
    ASSERT_TRUE(tree.Save(file.getFullPathName().toStdString()));
    EXPECT_TRUE(ReadBytes(file) == packed);
    auto fromFile = OpenArchiveFile(file);
    ASSERT_NE(fromFile, nullptr);
    ExpectSameTree(tree, *fromFile);
}

TEST(ArchiveFormat, OnlyTheTagIsChecked)
{
    ArchiveFileTree tree;
    Fill(tree);
    Bytes plain = Uncompressed(tree);

    Bytes otherVersion = plain;
    // Bytes 4 to 7 hold the 514; changing them must not stop the reader, and the tree comes out
    // the same.
    otherVersion[4] = 0x99;
    auto read = OpenArchiveBuffer(otherVersion.data(), otherVersion.size());
    ASSERT_NE(read, nullptr);
    ExpectSameTree(tree, *read);

    Bytes otherMarker = plain;
    otherMarker[12] = 0x00; // the first entry's 1111
    EXPECT_NE(OpenArchiveBuffer(otherMarker.data(), otherMarker.size()), nullptr);

    Bytes otherTag = plain;
    otherTag[0] = 0xC1;
    EXPECT_EQ(OpenArchiveBuffer(otherTag.data(), otherTag.size()), nullptr);
    // Seven bytes are too short for the two leading numbers, and a null pointer with size 0 has to
    // be refused without being read.
    EXPECT_EQ(OpenArchiveBuffer(plain.data(), 7), nullptr);
    EXPECT_EQ(OpenArchiveBuffer(nullptr, 0), nullptr);
}

TEST(ArchiveFormat, UncompressedArchivesAreNoArchiveFiles)
{
    ArchiveFileTree tree;
    Fill(tree);
    const Bytes plain = Uncompressed(tree);
    EXPECT_NE(OpenArchiveBuffer(plain.data(), plain.size()), nullptr);
    EXPECT_EQ(OpenCompressedArchive(plain.data(), plain.size()), nullptr);

    ScratchFolder scratch;
    WriteBytes(scratch / "plain.patch", plain);
    EXPECT_EQ(OpenArchiveFile(scratch / "plain.patch"), nullptr);
    // A zstd frame of anything else is no archive either, nor is a missing file.
    const Bytes text = BytesOf("just some text, no archive");
    Bytes frame(ZSTD_compressBound(text.size()));
    frame.resize(ZSTD_compress(frame.data(), frame.size(), text.data(), text.size(), 3));
    WriteBytes(scratch / "text.patch", frame);
    EXPECT_EQ(OpenArchiveFile(scratch / "text.patch"), nullptr);
    EXPECT_EQ(OpenArchiveFile(scratch / "missing.patch"), nullptr);
}

TEST(ArchiveFormat, TruncatedOrCorruptArchivesGiveNoTree)
{
    ArchiveFileTree tree;
    Fill(tree);
    const Bytes plain = Uncompressed(tree);
    // Starts at 8, where the tag and the number after it are whole but the count is missing. The
    // longer cuts go on up to one byte short of the full archive, and none may yield a partial
    // tree.
    for (size_t size = 8; size < plain.size(); ++size)
        ASSERT_EQ(OpenArchiveBuffer(plain.data(), size), nullptr) << "cut at " << size;

    Bytes negativeCount = plain;
    // Byte 11 is the highest byte of the root's count, so 0x80 sets the sign bit.
    negativeCount[11] = 0x80;
    EXPECT_EQ(OpenArchiveBuffer(negativeCount.data(), negativeCount.size()), nullptr);

    // An entry length running past the end.
    Bytes longEntry = Concat({ Int32(704), Int32(514), Int32(1), Int32(1111), BytesOf(std::string("a\0", 2)), Int32(1000), BytesOf("short"), Int32(0) });
    EXPECT_EQ(OpenArchiveBuffer(longEntry.data(), longEntry.size()), nullptr);
    // A huge count with nothing behind it stops at the end of the data.
    Bytes hugeCount = Concat({ Int32(704), Int32(514), Int32(0x7FFFFFFF) });
    EXPECT_EQ(OpenArchiveBuffer(hugeCount.data(), hugeCount.size()), nullptr);
}

TEST(ArchiveFormat, NestingStopsAtDepth64)
{
    // Makes depth folders inside one another with a leaf in the last, so the leaf sits at level
    // depth + 1: nested(63) reaches level 64 and nested(64) reaches 65.
    auto nested = [](int depth) {
        auto tree = std::make_unique<ArchiveFileTree>();
        FileTree* node = tree.get();
        for (int i = 0; i < depth; ++i)
            node = node->OpenFolder("level", true);
        node->WriteFile("leaf", "x", 1);
        return tree;
    };

    auto deepest = nested(ArchiveFileTree::maxDepth - 1);
    const Bytes packed = Stored(*deepest);
    auto back = OpenCompressedArchive(packed.data(), packed.size());
    ASSERT_NE(back, nullptr);
    ExpectSameTree(*deepest, *back);

    // One level more cannot be read back, so it is not written either.
    auto tooDeep = nested(ArchiveFileTree::maxDepth);
    ByteBuffer refused;
    EXPECT_FALSE(tooDeep->SaveTo(refused));
    EXPECT_EQ(refused.GetLength(), 0);
    ScratchFolder scratch;
    EXPECT_FALSE(tooDeep->Save((scratch / "deep.patch").getFullPathName().toStdString()));
    EXPECT_FALSE((scratch / "deep.patch").exists());

    // Hand-made data that nests deeper is corrupt.
    Bytes deep = Concat({ Int32(704), Int32(514) });
    // Runs maxDepth + 1 times. Each round opens one entry inside the last: a count of 1, the
    // marker, a name and a data length of 0. The 0 added after the loop is the count of the
    // innermost entry.
    for (int i = 0; i <= ArchiveFileTree::maxDepth; ++i)
        deep = Concat({ deep, Int32(1), Int32(1111), BytesOf(std::string("l\0", 2)), Int32(0) });
    deep = Concat({ deep, Int32(0) });
    EXPECT_EQ(OpenArchiveBuffer(deep.data(), deep.size()), nullptr);
}

TEST(ArchiveFileTree, EntriesAndFolders)
{
    ArchiveFileTree tree;
    EXPECT_FALSE(tree.IsValid());
    EXPECT_EQ(tree.OpenFolder("missing"), nullptr);
    EXPECT_FALSE(tree.Exists("missing"));

    tree.WriteFile("log", "ab", 2);
    tree.WriteFile("log", "cd", 2);
    ByteBuffer log;
    EXPECT_EQ(tree.ReadFile("log", log), "");
    EXPECT_EQ(log.ToString(), "abcd"); // writing twice appends

    ByteBuffer nothing;
    // A missing file reads as empty without an error, so a caller that has to tell it from an
    // empty file must ask Exists.
    EXPECT_EQ(tree.ReadFile("missing", nothing), "");
    EXPECT_EQ(nothing.GetLength(), 0);
    EXPECT_EQ(tree.ReadTree("missing"), nullptr);

    auto* folder = tree.OpenFolder("folder", false); // made whatever create says
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(tree.Exists("folder"));
    EXPECT_FALSE(tree.IsFolder("folder")); // no entries yet
    folder->WriteFile("inside", "1", 1);
    EXPECT_TRUE(tree.IsFolder("folder"));
    // Opening again gives the same node, so the pointer to a folder stays usable after an entry is
    // added to it.
    EXPECT_EQ(tree.OpenFolder("folder"), folder);
    EXPECT_FALSE(tree.IsFolder("log"));
    EXPECT_FALSE(tree.IsFolder(""));
    EXPECT_TRUE(tree.IsValid());
    EXPECT_EQ(tree.GetFullPath(), "");
    EXPECT_EQ(tree.GetRelativePath(), "");
    EXPECT_EQ(tree.OpenFolder("log")->GetData()->ToString(), "abcd");
}

TEST(ArchiveFileTree, ListFilesMatchesTheEndingIgnoringCase)
{
    ArchiveFileTree tree;
    for (const char* name : { "x.patch", "y.PATCH", "z.patch.bak", "w.txt" })
        tree.WriteFile(name, "1", 1);
    std::vector<std::string> list { "already there" };
    // The result is the length of the list afterwards, 1 entry that was there plus 2 found, and
    // not the number of matches. z.patch.bak stays out because the match has to be at the end of
    // the name.
    EXPECT_EQ(tree.ListFiles(list, true, ".PATCH"), 3);
    EXPECT_EQ(list, (std::vector<std::string> { "already there", "x.patch", "y.PATCH" }));
}

TEST(ArchiveFileTree, ReadsTreeTextEntries)
{
    ArchiveFileTree tree;
    const std::string text = "\"Song\" : Patch\n{\n   host 1 : Gain { }\n}\n";
    tree.WriteFile("song.patch", text.data(), (int) text.size());
    auto root = tree.ReadTree("song.patch");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetText(true), "Song");
}

TEST(ArchiveFileTree, RepeatedNamesInStoredDataAddUp)
{
    const Bytes data = Concat({ Int32(704), Int32(514), Int32(2),
                                Int32(1111), BytesOf(std::string("a\0", 2)), Int32(2), BytesOf("xy"), Int32(0),
                                Int32(1111), BytesOf(std::string("a\0", 2)), Int32(1), BytesOf("z"), Int32(0) });
    // The second a is appended to the first as a second WriteFile would be, xy and z giving xyz,
    // so the tree keeps a single entry.
    auto tree = OpenArchiveBuffer(data.data(), data.size());
    ASSERT_NE(tree, nullptr);
    ByteBuffer a;
    tree->ReadFile("a", a);
    EXPECT_EQ(a.ToString(), "xyz");
    EXPECT_EQ(Names(*tree).size(), 1u);
}

#if defined(__linux__)
TEST(ArchiveFileTree, AFailedSaveKeepsTheOldFile)
{
    ScratchFolder scratch;
    const auto file = scratch / "keep.patch";
    WriteBytes(file, BytesOf("the old patch"));

    ArchiveFileTree tree;
    // Noise hardly compresses, so the packed archive stays above the 4096 bytes that the limit
    // allows and the write breaks off.
    const Bytes big = NoiseBytes(20000, 1);
    tree.WriteFile("big.bin", big.data(), (int) big.size());
    {
        // The block ends the limit before the later saves, which have to succeed or fail for their
        // own reasons.
        FileSizeLimit limit(4096);
        EXPECT_FALSE(tree.Save(file.getFullPathName().toStdString()));
    }
    EXPECT_TRUE(ReadBytes(file) == BytesOf("the old patch"));
    EXPECT_EQ(scratch.Get().getNumberOfChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // Counts hidden files as well, since a temporary file may have a hidden name that the count
    // above skips.
    EXPECT_EQ(scratch.Get().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1); // no temporary left behind

    // A folder in the way, or a missing parent folder, fails too.
    EXPECT_FALSE(tree.Save(scratch.Get().getFullPathName().toStdString()));
    EXPECT_FALSE(tree.Save((scratch / "no such folder/x.patch").getFullPathName().toStdString()));
    EXPECT_TRUE(tree.Save(file.getFullPathName().toStdString()));
    EXPECT_NE(OpenArchiveFile(file), nullptr);
}
#endif
