// Links in the patch folder: stepping and "Recent" walk each folder once, past link cycles and
// dangling links.
#include "RackFixture.h"

#include "app/PatchStepOrder.h"
#include "modules/framework/ArchiveFileTree.h"

// Two real patches, one of them in a subfolder, must each be listed once however many linked paths
// lead to them.
TEST(PatchFolderLinks, SteppingAndRecentEndPastLinkCycles)
{
    Rack rack;
    const juce::File folder = rack.itf.GetPatchesFolder();
    folder.deleteRecursively();
    ASSERT_TRUE(folder.getChildFile("Sub").createDirectory());
    for (const char* name : { "One", "Sub/Two" })
    {
        ArchiveFileTree tree;
        const std::string text = "\"x\" : Patch\n{\n}";
        tree.WriteFile("x.patch", text.data(), int(text.size()));
        ASSERT_TRUE(tree.Save(folder.getChildFile(juce::String(name) + ".patch").getFullPathName().toStdString()));
    }
    // "a" and "b" both lead back to their own folder, so a walk that follows them doubles its
    // paths at each level. "Sub/up" makes a cycle through the parent, and "gone" points to
    // nothing.
    for (const auto& [link, target] : { std::pair { "a", "." }, { "b", "." }, { "Sub/up", ".." }, { "gone", "/nowhere" } })
        ASSERT_TRUE(juce::File::createSymbolicLink(folder.getChildFile(link), target, true));

    const auto list = SortedPatches(folder);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0], folder.getChildFile("One.patch"));
    EXPECT_EQ(list[1], folder.getChildFile("Sub/Two.patch"));
    EXPECT_NE(rack.itf.ChoosePatchFile("Recent"), juce::File());
    std::string error;
    // A step must also find and load a real patch from this list, not a link.
    EXPECT_TRUE(rack.itf.LoadPatch("+1", error)) << error;
    folder.deleteRecursively();
}
