/*
 * Saves racks to patch archives or host state blocks, loads them into other racks and compares
 * slots, layouts, parameters and the text itself. Parse and Saved work on in-memory archives,
 * while the loading tests go through files in the patch folder. That folder is shared between
 * tests, so some of them work in a subfolder or allow for patches that others left there. Block
 * and header cases pin down the text format, and the later tests cover how a patch is chosen and
 * what remains of the rack when loading fails.
 */
#include "RackFixture.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextNode.h"
#include "modules/framework/ArchiveFileTree.h"
#include "modules/framework/DataFiles.h"

namespace
{
// Creates the folder because it may not exist yet, or another test may have deleted it.
juce::File PatchFolder(const StrandelInterface& itf)
{
    auto f = itf.GetPatchesFolder();
    f.createDirectory();
    return f;
}

std::string EntryText(ArchiveFileTree& tree, const std::string& name)
{
    ByteBuffer b;
    tree.ReadFile(name, b);
    return b.ToString();
}

// A patch text in an archive named P.patch, parsed into the rack.
struct Parsed
{
    // Kept apart from the message, because a parse can succeed and still report a module it could
    // not build.
    bool ok;
    std::string error;
};
// Copies the layout into the player even after a failed parse, so the layout means something only
// when ok is true.
Parsed Parse(Rack& rack, const std::string& text)
{
    ArchiveFileTree tree;
    tree.WriteFile("P.patch", text.data(), int(text.size()));
    RackLayoutNode root;
    std::string error;
    const bool ok = rack.itf.ParsePatch(tree, "P.patch", root, error);
    rack.Player().GetLayout().CopyFrom(root);
    return { ok, error };
}

// Gives the text a save would produce now, without touching the disk, so two racks can be compared
// as strings.
std::string Saved(Rack& rack, const std::string& name)
{
    ArchiveFileTree tree;
    EXPECT_TRUE(WritePatchToArchive(rack.itf, tree, name, rack.Player()));
    return EntryText(tree, name + ".patch");
}
}

TEST(PatchText, SavedRackLoadsIntoAFreshInterfaceUnchanged)
{
    std::string firstText;
    juce::File file;
    {
        // Used only to find the folder, and gone before the rack under test is made.
        Rack probe;
        file = PatchFolder(probe.itf).getChildFile("My Patch.patch");
    }
    {
        Rack rack;
        rack.itf.BuildDefaultPatch("x");
        // The slots cover several chains, a name that needs quotes, and slot 33, which holds a
        // module but does not appear in the layout built below.
        for (auto [slot, type] : std::initializer_list<std::pair<int, const char*>> {
                 { 5, "Chain" }, { 6, "Test Module" }, { 7, "Test Module" }, { 12, "Chain" }, { 14, "My-Synth" },
                 { 42, "Test Module" }, { 43, "Test Module" }, { 33, "Test Module" } })
            ASSERT_EQ(rack.Create(slot, type), "") << slot;
        rack.api.GetRenderModulations(6)[TestModule::kGain].SetValue(0.25);
        ASSERT_TRUE(rack.api.Connect(7, 21, 14, TestModule::kGain));
        RackLayoutNode root;
        auto& a = root.InsertChild(0);
        for (int s : { 5, 6, 7 })
            a.InsertChild(a.GetNumChildren()).SetValue(rack.Id(s));
        auto& b = root.InsertChild(1);
        for (int s : { 12, 14 })
            b.InsertChild(b.GetNumChildren()).SetValue(rack.Id(s));
        auto& c = root.InsertChild(2);
        // A child without a value stands for an empty place, so 42 lands in the second position
        // and the column reads [0,42,43]. The gap has to survive the save.
        c.InsertChild(0);
        for (int s : { 42, 43 })
            c.InsertChild(c.GetNumChildren()).SetValue(rack.Id(s));
        rack.Player().GetLayout().CopyFrom(root);
        ASSERT_EQ(rack.Layout(), "[[5,6,7],[12,14],[0,42,43]]");

        // Saving puts the patch extension in place of the one given: the archive opened below is
        // at the ".patch" path.
        ASSERT_TRUE(rack.itf.SavePatchFile(file.withFileExtension(".txt")));
        // Taken while the first rack still exists, and compared later with both the file's text
        // and the second rack's.
        firstText = Saved(rack, "My Patch");
    }
    auto archive = OpenArchiveFile(file);
    ASSERT_NE(archive, nullptr);
    EXPECT_TRUE(archive->Exists("My Patch.patch"));
    EXPECT_TRUE(archive->Exists("My Patch"));
    const auto text = EntryText(*archive, "My Patch.patch");
    EXPECT_EQ(text, firstText);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // beginning of the text.
    EXPECT_EQ(text.rfind("\"My Patch\" : Patch\n{\n   host 34 : None\n   {\n   }\n   host 5 : Chain\n", 0), 0u) << text;
    EXPECT_NE(text.find("host 14 : \"My-Synth\""), std::string::npos);
    EXPECT_NE(text.find("host 43 : Test Module"), std::string::npos);
    EXPECT_LT(text.find("host 43 :"), text.find("host 33 :")); // 32 and 33 come last
    EXPECT_EQ(text.back(), '}');

    Rack fresh;
    std::string error;
    ASSERT_TRUE(fresh.itf.LoadPatch("My Patch.patch", error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(fresh.itf.currentPatch.currentPatchPath, file.getFullPathName().toStdString());
    EXPECT_EQ(fresh.Layout(), "[[5,6,7],[12,14],[0,42,43]]");
    for (int s : { 5, 6, 7, 12, 14, 42, 43, 33 })
    {
        EXPECT_NE(fresh.Id(s), 0) << s;
        EXPECT_EQ(fresh.Info(s).slotIndex.load(), s);
    }
    EXPECT_EQ(fresh.Name(14), "My-Synth");
    // 0.25 is exact in binary and in two decimals, so an exact comparison is fair after the trip
    // through text.
    EXPECT_DOUBLE_EQ(fresh.api.GetRenderModulations(6)[TestModule::kGain].Value(), 0.25);
    EXPECT_EQ(fresh.api.GetRenderModulations(14)[TestModule::kGain].kind, ModulationDesc::CABLE);
    // Saving the loaded rack must give the same text again, which catches anything lost on loading
    // that the checks above don't look at.
    EXPECT_EQ(Saved(fresh, "My Patch"), firstText);
}

TEST(PatchText, BinaryEntriesOfModulesComeBackThroughTheModuleFolder)
{
    juce::File file;
    {
        Rack rack;
        rack.itf.BuildDefaultPatch("x");
        ASSERT_EQ(rack.Create(6, "Blob Module"), "");
        RackLayoutNode root;
        // Gives the module a place in the layout as well as in its slot before the rack is saved.
        root.InsertChild(0).InsertChild(0).SetValue(rack.Id(6));
        rack.Player().GetLayout().CopyFrom(root);
        file = PatchFolder(rack.itf).getChildFile("Blob Patch.patch");
        ASSERT_TRUE(rack.itf.SavePatchFile(file));
    }
    auto archive = OpenArchiveFile(file);
    ASSERT_NE(archive, nullptr);
    auto* folder = archive->OpenFolder("Blob Patch");
    ASSERT_NE(folder, nullptr);
    // The binary data sits in a folder named after the patch, beside the text entry.
    EXPECT_TRUE(folder->Exists(BlobModule::kEntry));

    Rack fresh;
    std::string error;
    ASSERT_TRUE(fresh.itf.LoadPatch("Blob Patch.patch", error)) << error;
    auto processor = std::dynamic_pointer_cast<BlobProcessor>(fresh.Player().GetPluginManager(6)->GetProcessor());
    ASSERT_NE(processor, nullptr);
    // The value has gone from one module through the archive into a different instance, so it can
    // only come from the file.
    EXPECT_EQ(processor->Blob().restored, "binary entry");
}

TEST(PatchText, BlocksAreReadByTheirTypesAndHeads)
{
    struct Case
    {
        const char* blocks;
        bool closed;       // the text ends with the patch's '}'
        bool ok;
        const char* error;
        int slot;          // where the last module lands (0: none)
        const char* name;
        const char* layout;
        int modules;       // slots that hold a module afterwards
    };
    // The number at the end of the head picks the slot whatever word comes before it, but a Mixer
    // goes to 26 even when the head says 7. Positions in a column follow from the slots: 50 gets
    // an empty place before it, while 12 and 14 stand side by side. A number too large for 64 bits
    // must report "No host" and not wrap round onto a real slot. Where the closing brace is
    // missing, the parse fails although the module before it has already been built.
    const Case cases[] = {
        { "host 7 : Mixer { }", true, true, "", 26, "Mixer", "[[26]]", 1 },
        { "foo12 : Reverb { }", true, true, "", 12, "Reverb", "[12]", 1 },
        { "host 0 : Reverb { }", true, true, "Error parsing patch", 0, "", "[]", 0 },
        { "host 5 : Sampler (2) { }", true, true, "", 5, "Sampler (2)", "[5]", 1 },
        { "host 5 : Sampler (2 { }", true, false, "Error reading Patch: P.patch", 0, "", "", 0 },
        { "host 5 : \"My-Synth\" { }", true, true, "", 5, "My-Synth", "[5]", 1 },
        { "host 7 : Mixer { } host 50 : Reverb { }", true, true, "", 50, "Reverb", "[[26],[0,50]]", 2 },
        { "host 5 : Chain { } host 6 : Reverb { } host 12 : Chain { } host 14 : Reverb { }", true, true, "", 14,
          "Reverb", "[[5,6],[12,14]]", 4 },
        { "host 150 : Reverb { }", true, true, "No host", 0, "", "[]", 0 },
        { "host 999999999999999999999 : Reverb { }", true, true, "No host", 0, "", "[]", 0 },
        { "host 5 : Reverb { } ", false, false, "Error reading Patch: P.patch", 5, "Reverb", "", 1 },
        { "host 5 : Reverb { { }", false, false, "Error loading plugin Reverb in patch P.patch", 5, "Reverb", "", 1 },
        // A module that cannot be built keeps its place (a placeholder under its type).
        { "host 5 : Nothing Known { }", true, true, "Could not load \"Nothing Known\"", 5, "Nothing Known", "[5]", 1 },
        { "host 5 : None { } host 7 : Reverb { }", true, true, "", 7, "Reverb", "[7]", 1 },
        { "host 5 : Reverb { a { b { c { d } } } }", true, true, "", 5, "Reverb", "[5]", 1 },
    };
    for (const auto& c : cases)
    {
        Rack rack;
        const std::string text = std::string("\"P\" : Patch\n{\n") + c.blocks + (c.closed ? "\n}" : "");
        const auto r = Parse(rack, text);
        EXPECT_EQ(r.ok, c.ok) << c.blocks;
        EXPECT_EQ(r.error, c.error) << c.blocks;
        if (c.slot != 0)
        {
            EXPECT_EQ(rack.Name(c.slot), c.name) << c.blocks;
        }
        // Rows that fail carry an empty layout as a filler, so it is compared only for the others.
        if (c.ok)
        {
            EXPECT_EQ(rack.Layout(), c.layout) << c.blocks;
        }
        int modules = 0;
        // Counts across the 100 slots, so a module that ended up in a wrong place is noticed too.
        for (int s = 0; s < 100; ++s)
            modules += rack.Id(s) != 0 ? 1 : 0;
        EXPECT_EQ(modules, c.modules) << c.blocks;
    }
}

TEST(PatchText, HeadersAndEntriesThatCannotBeRead)
{
    Rack rack;
    EXPECT_EQ(Parse(rack, "\"P\" : Song\n{\n}").error, "Error Parsing patch: P.patch");
    EXPECT_EQ(Parse(rack, "").error, "Error reading patch");

    ArchiveFileTree two;
    two.WriteFile("a.patch", "x", 1);
    two.WriteFile("b.patch", "x", 1);
    RackLayoutNode root;
    std::string error;
    // Neither of the two entries has the wanted name, and with two of them there is no single one
    // to fall back on.
    EXPECT_FALSE(rack.itf.ParsePatch(two, "c.patch", root, error));
    EXPECT_EQ(error, "Wrong patch format");

    // The only ".patch" entry is read whatever its name.
    ArchiveFileTree one;
    const std::string text = "Other : Patch { host 12 : Reverb { } }";
    one.WriteFile("Other.patch", text.data(), int(text.size()));
    error.clear();
    EXPECT_TRUE(rack.itf.ParsePatch(one, "Mine.patch", root, error));
    EXPECT_EQ(rack.Name(12), "Reverb");
}

TEST(PatchText, TypesAreQuotedOnlyWhenTheyHoldMarks)
{
    Rack rack;
    ASSERT_EQ(rack.Create(5, "Mixer"), "");
    ASSERT_EQ(rack.Create(6, "My-Synth"), "");
    ASSERT_EQ(rack.Create(7, "Sampler (2)"), "");
    // The last argument is the depth, at three spaces a level. The 20 characters cover the indent,
    // the head, the line break and two spaces of the next line.
    EXPECT_EQ(rack.itf.WriteModuleBlock(5, rack.Player().GetPluginManager(5)->GetProcessor().get(), nullptr, 1)
                  .substr(0, 20),
              "   host 5 : Mixer\n  ");
    EXPECT_EQ(rack.itf.WriteModuleBlock(6, rack.Player().GetPluginManager(6)->GetProcessor().get(), nullptr, 2)
                  .substr(0, 25),
              "      host 6 : \"My-Synth\"");
    // Slot 7 does hold a module, but the processor passed in decides: a null one is written as
    // None.
    EXPECT_EQ(rack.itf.WriteModuleBlock(7, nullptr, nullptr, 0), "host 7 : None\n{\n}\n");
}

TEST(PatchLoading, StepsNumbersAndNamesChooseFromThePatchFolder)
{
    Rack rack;
    // A subfolder of its own keeps the names a to d apart from patches left by other tests.
    const auto folder = PatchFolder(rack.itf).getChildFile("steps");
    folder.deleteRecursively();
    folder.createDirectory();
    const auto patchesRoot = rack.itf.GetPatchesFolder();
    // Patches named a..d in a folder of their own, written by the rack itself.
    for (const char* n : { "b", "a", "d", "c" })
        ASSERT_TRUE(rack.itf.SavePatchFile(folder.getChildFile(juce::String(n) + ".patch")));
    auto path = [&](const char* n) { return folder.getChildFile(juce::String(n) + ".patch").getFullPathName().toStdString(); };
    // Other patches of the folder (from other tests) sort before or after; use what is there.
    juce::Array<juce::File> all;
    // Folders are searched for as well as files, since a patch may also be a folder with that
    // extension.
    for (const auto& e : juce::RangedDirectoryIterator(patchesRoot, true, "*.patch",
                                                       juce::File::findFilesAndDirectories))
        all.add(e.getFile());
    struct P { static int compareElements(const juce::File& a, const juce::File& b) { return a.getFullPathName().compareIgnoreCase(b.getFullPathName()); } } order;
    all.sort(order, true);
    // The second remainder brings negative indexes back into range: with 4 patches, -2 gives (-2 +
    // 4) % 4 = 2, the last but one.
    const auto at = [&](int i) { return all[(i % all.size() + all.size()) % all.size()].getFullPathName().toStdString(); };

    std::string error;
    // A step of one from the last patch must wrap round to the first.
    rack.itf.currentPatch.currentPatchPath = at(all.size() - 1);
    EXPECT_TRUE(rack.itf.LoadPatch("+1", error)) << error;
    EXPECT_EQ(rack.itf.currentPatch.currentPatchPath, at(0));
    // A path that isn't listed counts as position -1, so stepping back by one gives -2, the last
    // but one patch.
    rack.itf.currentPatch.currentPatchPath = "not in the list";
    EXPECT_TRUE(rack.itf.LoadPatch("-1", error)) << error;
    EXPECT_EQ(rack.itf.currentPatch.currentPatchPath, at(-2));
    // A number without a sign is a position counted from 0, not a step: the current patch was the
    // last but one and becomes the first.
    EXPECT_TRUE(rack.itf.LoadPatch("0", error));
    EXPECT_EQ(rack.itf.currentPatch.currentPatchPath, at(0));
    EXPECT_TRUE(rack.itf.LoadPatch("-99999999999999999999", error)); // huge steps stay inside the list
    EXPECT_TRUE(rack.itf.LoadPatch(path("c"), error));
    EXPECT_EQ(rack.itf.currentPatch.currentPatchPath, path("c"));
    EXPECT_TRUE(rack.itf.LoadPatch("steps/a.patch", error));
    EXPECT_EQ(rack.itf.currentPatch.currentPatchPath, path("a"));

    error.clear();
    EXPECT_FALSE(rack.itf.LoadPatch("nowhere.patch", error));
    EXPECT_EQ(error, "Could not find patch: nowhere.patch");
    // A patch that cannot be found clears the current path, unlike the damaged files further down,
    // which leave it alone.
    EXPECT_EQ(rack.itf.currentPatch.currentPatchPath, "");

    // A ".patch" file that is no archive: no folder is made at its path.
    const auto plain = folder.getChildFile("plain.patch");
    ASSERT_TRUE(plain.replaceWithText("\"plain\" : Patch { }"));
    error.clear();
    EXPECT_FALSE(rack.itf.LoadPatch(plain.getFullPathName().toStdString(), error));
    EXPECT_EQ(error, "Unknown format: " + plain.getFullPathName().toStdString());
    EXPECT_TRUE(plain.existsAsFile());

    // A folder named like a patch file holding the text loads.
    const auto unpacked = folder.getChildFile("open.patch");
    ASSERT_TRUE(unpacked.createDirectory());
    ASSERT_TRUE(unpacked.getChildFile("open.patch").replaceWithText("open : Patch { host 12 : Reverb { } }"));
    error.clear();
    EXPECT_TRUE(rack.itf.LoadPatch(unpacked.getFullPathName().toStdString(), error)) << error;
    EXPECT_EQ(rack.Name(12), "Reverb");
    // Damaged patch files leave that rack as it was, and the message names the file.
    const auto cut = folder.getChildFile("cut.patch");
    const std::string whole = "\"cut\" : Patch\n{\n   host 14 : Mixer\n   {\n   }\n}";
    // The first text lacks only its final brace and the second stops inside the word "host". The
    // third is not text at all.
    for (const std::string& damaged : { whole.substr(0, whole.size() - 1), whole.substr(0, 20), std::string("\x28\xb5\x2f\xfd garbage") })
    {
        ArchiveFileTree cutTree;
        cutTree.WriteFile("cut.patch", damaged.data(), int(damaged.size()));
        // The raw bytes become the file itself, so it cannot be opened as an archive. The other
        // two are packed in a proper archive, so their failure has to come from reading the text.
        if (damaged[0] == '\x28')
            ASSERT_TRUE(cut.replaceWithData(damaged.data(), damaged.size()));
        else
            ASSERT_TRUE(cutTree.Save(cut.getFullPathName().toStdString()));
        error.clear();
        EXPECT_FALSE(rack.itf.LoadPatch(cut.getFullPathName().toStdString(), error));
        EXPECT_EQ(error, "Unknown format: " + cut.getFullPathName().toStdString());
        // Slot 12 still holds the module from the folder patch and slot 14 stays empty, so nothing
        // of the damaged patch was applied.
        EXPECT_EQ(rack.Name(12), "Reverb") << damaged;
        EXPECT_EQ(rack.Name(14), "") << damaged;
        EXPECT_EQ(rack.itf.currentPatch.currentPatchPath, unpacked.getFullPathName().toStdString());
    }
    folder.deleteRecursively();

    // Deletes the whole patch folder, including whatever other tests left in it, so this has to
    // come last here.
    const auto empty = rack.itf.GetPatchesFolder();
    empty.deleteRecursively();
    EXPECT_FALSE(rack.itf.LoadPatch("+1", error)); // an empty folder chooses nothing
    EXPECT_EQ(rack.Name(5), "Chain");             // the default rack
}

TEST(PatchLoading, HostStateBlocksRoundTripAndBadBytesGiveTheDefaultRack)
{
    Rack rack;
    rack.itf.BuildDefaultPatch("x");
    ASSERT_EQ(rack.Create(12, "Reverb"), "");
    // Building with a path left the layout empty, so the module's id goes in as its first entry.
    rack.Player().GetLayout().InsertChild(0).SetValue(rack.Id(12));

    struct NameCase { const char* path; const char* entry; };
    // The entry is named after the patch only when that gives a plain name. A full path is reduced
    // to its file name, while "a/b", "v1.2" and an empty path fall back to Default.
    for (const auto& c : { NameCase { "My Song 2", "My Song 2.patch" }, NameCase { "a/b", "Default.patch" },
                           NameCase { "v1.2", "Default.patch" }, NameCase { "/x/y/Song.patch", "Song.patch" },
                           NameCase { "", "Default.patch" } })
    {
        ByteBuffer state;
        ASSERT_TRUE(rack.itf.SavePatchToState(c.path, state));
        auto tree = OpenCompressedArchive(state.GetData(), size_t(state.GetLength()));
        ASSERT_NE(tree, nullptr);
        EXPECT_TRUE(tree->Exists(c.entry)) << c.path;
    }

    ByteBuffer state;
    ASSERT_TRUE(rack.itf.SavePatchToState("Song", state));
    Rack other;
    std::string error;
    ASSERT_TRUE(other.itf.LoadDAWPatch(state.GetData(), size_t(state.GetLength()), error)) << error;
    // The name travels inside the block, and the loading rack takes it as its current path without
    // the extension.
    EXPECT_EQ(other.itf.currentPatch.currentPatchPath, "Song");
    EXPECT_EQ(other.Name(12), "Reverb");
    EXPECT_EQ(other.Layout(), "[12]");

    // Truncated, bit-flipped and foreign bytes: a message and the default rack, never half a rack.
    const std::string bytes(reinterpret_cast<const char*>(state.GetData()), size_t(state.GetLength()));
    std::vector<std::string> bad = { "", "junk", bytes.substr(0, bytes.size() / 2) };
    // Changing every seventh byte reaches all parts of the block without trying each position. The
    // mask is not zero, so the byte chosen always changes.
    for (size_t i = 0; i < bytes.size(); i += 7)
    {
        auto flipped = bytes;
        flipped[i] = char(flipped[i] ^ 0x5a);
        bad.push_back(flipped);
    }
    for (const auto& b : bad)
    {
        // Cleared each time so that a message found below must come from this call.
        error.clear();
        const bool ok = other.itf.LoadDAWPatch(b.data(), b.size(), error);
        // Some changed bytes may still give a readable block, so only failures are checked. They
        // must bring in the default modules in 12 and 31, replacing the Reverb that 12 held after
        // the good load.
        if (!ok)
        {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(other.Name(12), "Chain");
            EXPECT_EQ(other.Name(31), "Reverb");
        }
    }
}

TEST(PatchLoading, FindPatchByNumber)
{
    Rack rack;
    auto& list = rack.itf.GetPatchFileList(false);
    // The list comes back by reference, so the test can plant its own paths, which need not exist
    // on disk.
    list = { "/p/x12 _A.patch", "/p/5.patch", "/p/12 _Lead.patch", "C:\\p\\007 _Bass.patch" };
    // "x12" comes earlier in the list but is not a number, so the search must pass over it.
    // Leading zeros and Windows separators are accepted, as the next line shows with 007.
    EXPECT_EQ(rack.itf.FindPatchByNumber(12), "/p/12 _Lead.patch");
    EXPECT_EQ(rack.itf.FindPatchByNumber(7), "C:\\p\\007 _Bass.patch");
    EXPECT_EQ(rack.itf.FindPatchByNumber(5), ""); // the name is cut before " _" only
    EXPECT_EQ(rack.itf.FindPatchByNumber(13), "");
    list.push_back("/p/1000.patch");
    EXPECT_EQ(rack.itf.FindPatchByNumber(1000), "");
    // Asking with true drops the planted paths.
    EXPECT_TRUE(rack.itf.GetPatchFileList(true).empty());
}
