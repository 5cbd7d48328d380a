/*
 * Checks a file tree that maps relative paths onto a folder on disk: listing, sub-trees, writing,
 * decoding reads and the data of a tree that is itself a file. Most tests build their files in a
 * ScratchFolder of their own and compare the tree's answers with what is really on disk. The last
 * one uses the default tree, which points into the user data folder of the temporary home.
 * Sub-trees belong to the tree that opened them, so their pointers are good only as long as that
 * tree lives.
 */
#include "modules/framework/MotherFileTree.h"

#include "TemporaryHomeEnvironment.h"
#include "TestFiles.h"

#include "app/TreeTextNode.h"
#include "modules/framework/DataFiles.h"

#include <zstd.h>

namespace
{
// Also checks on each call that the returned count agrees with the list, which starts out empty
// here.
std::vector<std::string> List(FileTree& tree, bool recursive, const std::string& pattern)
{
    std::vector<std::string> list;
    const int size = tree.ListFiles(list, recursive, pattern);
    EXPECT_EQ(size, (int) list.size());
    return list;
}
} // namespace

TEST(MotherFileTree, ListsMatchingFilesSortedWithoutHiddenOnes)
{
    ScratchFolder scratch;
    for (const char* name : { "b.patch", "A.patch", "c.txt", ".hidden.patch", ".PATCH", "Sub/x.patch", "sub2/y.patch", "Sub/Deeper/z.patch" })
        WriteBytes(scratch / name, BytesOf("1"));

    MotherFileTree tree(scratch.Get(), "", false);
    EXPECT_EQ(List(tree, false, "*.patch"), (std::vector<std::string> { "A.patch", "b.patch" }));
    // The order ignores case: by byte value the capital S of "Sub" would come before "b.patch".
    // Names found in sub-folders carry their path relative to the tree.
    EXPECT_EQ(List(tree, true, "*.patch"),
              (std::vector<std::string> { "A.patch", "b.patch", "Sub/Deeper/z.patch", "Sub/x.patch", "sub2/y.patch" }));
    // Folders match the pattern as well and are listed by name, but without recursion their
    // contents are not.
    EXPECT_EQ(List(tree, false, "*"), (std::vector<std::string> { "A.patch", "b.patch", "c.txt", "Sub", "sub2" }));
    // The pattern is a wildcard here: ".PATCH" names only that file, which is hidden.
    EXPECT_TRUE(List(tree, false, ".PATCH").empty());
}

TEST(MotherFileTree, FoldersAndEntries)
{
    ScratchFolder scratch;
    WriteBytes(scratch / "file.txt", BytesOf("x"));
    MotherFileTree tree(scratch.Get(), "", false);

    EXPECT_TRUE(tree.IsValid());
    EXPECT_TRUE(tree.Exists(""));
    EXPECT_TRUE(tree.Exists("file.txt"));
    EXPECT_FALSE(tree.IsFolder("file.txt"));
    EXPECT_FALSE(tree.IsFolder(""));

    // A folder that does not exist still gives a sub-tree object, marked as not valid, and asking
    // for it leaves the disk unchanged.
    FileTree* missing = tree.OpenFolder("later");
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->IsValid());
    EXPECT_FALSE((scratch / "later").exists());

    // With the second argument set the folder is created. Because the same object comes back, the
    // pointer obtained earlier becomes valid too.
    FileTree* made = tree.OpenFolder("later", true);
    EXPECT_EQ(made, missing); // the same sub-tree, owned by its parent
    EXPECT_TRUE(made->IsValid());
    EXPECT_TRUE(tree.IsFolder("later"));
    EXPECT_EQ(made->GetFullPath(), (scratch / "later").getFullPathName().toStdString());

    // An absolute path is taken as it stands; appended to the root it would name a folder that
    // does not exist.
    MotherFileTree absolute(scratch.Get(), (scratch / "later").getFullPathName().toStdString(), false);
    EXPECT_TRUE(absolute.IsValid());
}

TEST(MotherFileTree, WritesReplaceAndReadsDecode)
{
    ScratchFolder scratch;
    MotherFileTree tree(scratch.Get(), "", false);
    EXPECT_TRUE(tree.WriteFile("state.bin", "first", 5));
    // The longer second text must replace the first rather than follow it.
    EXPECT_TRUE(tree.WriteFile("state.bin", "second", 6));
    EXPECT_TRUE(ReadBytes(scratch / "state.bin") == BytesOf("second"));

    EXPECT_TRUE(tree.WriteFile("state.bin", nullptr, 0)); // size 0 leaves no file
    EXPECT_FALSE((scratch / "state.bin").exists());

    (scratch / "folder").createDirectory();
    // A folder already has this name, so the write is refused and reported by the return value.
    EXPECT_FALSE(tree.WriteFile("folder", "x", 1));

    // Reading decodes by content: a zstd frame with its size comes back decompressed.
    const Bytes text = BytesOf("\"Song\" : Patch\n");
    // The buffer starts at the worst-case size for this input and is then cut to the length
    // ZSTD_compress returns. The one-shot call also records the decompressed size in the frame,
    // which the read relies on.
    Bytes frame(ZSTD_compressBound(text.size()));
    frame.resize(ZSTD_compress(frame.data(), frame.size(), text.data(), text.size(), 3));
    ByteBuffer buffer;
    buffer.AppendBytes(frame.data(), (int) frame.size());
    EXPECT_TRUE(tree.WriteFile("song.patch", buffer));
    ByteBuffer read;
    EXPECT_EQ(tree.ReadFile("song.patch", read), "");
    EXPECT_TRUE(BytesOf(read) == text);
    auto root = tree.ReadTree("song.patch");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetText(true), "Song");

    // ReadFile reports a failure as text with the full path, while ReadTree has only a null
    // pointer for it.
    EXPECT_EQ(tree.ReadFile("none.txt", read), "File does not exist: " + (scratch / "none.txt").getFullPathName().toStdString());
    EXPECT_EQ(tree.ReadTree("none.txt"), nullptr);
}

TEST(MotherFileTree, DataOfTheTreeItself)
{
    ScratchFolder scratch;
    WriteBytes(scratch / "whole.bin", BytesOf("whole file"));
    (scratch / "empty.bin").create();

    // The tree's own path names a file here, so GetData() gives that file's contents.
    MotherFileTree file(scratch.Get(), "whole.bin", false);
    ASSERT_NE(file.GetData(), nullptr);
    EXPECT_EQ(file.GetData()->ToString(), "whole file");
    // Compares the pointers, not the bytes: a second read from disk would give another buffer.
    EXPECT_EQ(file.GetData(), file.GetData()); // read once and kept

    // An empty file, a missing one and a folder all give null, so callers cannot tell them apart
    // by this call.
    EXPECT_EQ(MotherFileTree(scratch.Get(), "empty.bin", false).GetData(), nullptr);
    EXPECT_EQ(MotherFileTree(scratch.Get(), "missing.bin", false).GetData(), nullptr);
    EXPECT_EQ(MotherFileTree(scratch.Get(), "", false).GetData(), nullptr);
}

TEST(MotherFileTree, DefaultIsTheUserDataFolder)
{
    MotherFileTree tree;
    EXPECT_EQ(tree.GetFullPath(), GetUserDataFile().getFullPathName().toStdString());
    // The steps below create folders, so the user data folder has to lie inside the temporary
    // home.
    EXPECT_TRUE(GetUserDataFile().isAChildOf(TemporaryHomeEnvironment::Home()));
    // Both levels are created by one call, and the sub-tree keeps the whole relative path, not
    // just its last part.
    auto* patches = tree.OpenFolder("Patches/Strandel 3", true);
    EXPECT_EQ(patches->GetRelativePath(), "Patches/Strandel 3");
    EXPECT_TRUE(patches->IsValid());
    EXPECT_TRUE(tree.Save("ignored"));
}
