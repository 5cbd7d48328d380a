// A patch naming modules that cannot be built (a missing plug-in, a module this build lacks) loads
// with them kept in place, and saves back exactly as it was.
#include "RackFixture.h"

#include "modules/framework/ArchiveFileTree.h"
#include "modules/framework/PlaceholderProcessor.h"

namespace
{
std::string SavedText(Rack& rack, const std::string& name)
{
    ArchiveFileTree tree;
    EXPECT_TRUE(WritePatchToArchive(rack.itf, tree, name, rack.Player()));
    ByteBuffer b;
    tree.ReadFile(name + ".patch", b);
    return b.ToString();
}

// Inserts text after the first line that starts with marker's block.
std::string InsertAfterBlock(const std::string& text, const std::string& head, const std::string& block)
{
    const auto at = text.find(head);
    const auto end = text.find("\n   }\n", at);
    return text.substr(0, end + 6) + block + text.substr(end + 6);
}
} // namespace

TEST(UnbuiltModules, APatchNamingModulesThatCannotBeBuiltSavesBackByteForByte)
{
    std::string original;
    juce::File file;
    {
        Rack rack;
        rack.itf.BuildDefaultPatch("x");
        for (auto [slot, type] : std::initializer_list<std::pair<int, const char*>> { { 5, "Chain" }, { 6, "Test Module" } })
            ASSERT_EQ(rack.Create(slot, type), "") << slot;
        rack.api.GetRenderModulations(6)[TestModule::kGain].SetValue(0.25);
        rack.Player().ChangeLayout([&](RackLayoutNode& root) {
            root.ClearChildren();
            auto& chain = root.InsertChild(0);
            for (int s : { 5, 6 })
                chain.InsertChild(chain.GetNumChildren()).SetValue(rack.Id(s));
        });
        const std::string saved = SavedText(rack, "Kept");
        // A hosted plug-in that is not installed here, and a built-in module this build lacks,
        // with state of the kinds modules write: values, quoted texts with braces, nested blocks.
        original = InsertAfterBlock(saved, "host 6 :",
                                    "   host 7 : \"/nowhere/Gone Synth.vst3\"\n   {\n      program : 3\n"
                                    "      name : \"Lead {A}\"\n      bank\n      {\n         slot : 1\n      }\n   }\n"
                                    "   host 8 : Theremin\n   {\n   }\n");
        file = rack.itf.GetPatchesFolder().getChildFile("Kept.patch");
        rack.itf.GetPatchesFolder().createDirectory();
        ArchiveFileTree tree;
        tree.WriteFile("Kept.patch", original.data(), int(original.size()));
        ASSERT_TRUE(tree.Save(file.getFullPathName().toStdString()));
    }

    Rack fresh;
    std::string error;
    fresh.itf.LoadPatch(file.getFullPathName().toStdString(), error);
    EXPECT_FALSE(error.empty()) << "the user hears why";
    for (int slot : { 7, 8 })
    {
        auto* placeholder = dynamic_cast<PlaceholderProcessor*>(fresh.Player().GetProcessor(slot).get());
        ASSERT_NE(placeholder, nullptr) << slot;
        EXPECT_FALSE(placeholder->GetReason().empty());
        EXPECT_NE(fresh.Id(slot), 0);
    }
    EXPECT_EQ(fresh.Name(7), "/nowhere/Gone Synth.vst3");
    EXPECT_EQ(fresh.Layout(), "[[5,6,7,8]]");
    EXPECT_EQ(SavedText(fresh, "Kept"), original);
}

// A missing plug-in's state lives in an entry of the module folder: it is kept with the block and
// written back byte for byte, under the kept module's own id, which no built module writes. Names
// that leave the folder, absolute names and missing entries are not followed.
TEST(UnbuiltModules, AMissingPluginKeepsItsStateEntry)
{
    juce::Random random(7);
    std::string state(3000, '\0');
    for (char& c : state)
        c = char(random.nextInt(256));
    const std::string block = "   host 7 : \"/nowhere/Gone Synth.vst3\"\n   {\n      state : \"plugin 3335.bin\"\n"
                              "      a : \"../outside.bin\"\n      b : \"/etc/hostname\"\n      c : \"missing.bin\"\n   }\n";
    ArchiveFileTree tree;
    const std::string text = "\"Kept\" : Patch\n{\n" + block + "}";
    tree.WriteFile("Kept.patch", text.data(), int(text.size()));
    FileTree* folder = tree.OpenFolder("Kept", true);
    folder->WriteFile("plugin 3335.bin", state.data(), int(state.size()));
    tree.WriteFile("outside.bin", "not ours", 8);

    Rack rack;
    RackLayoutNode root;
    std::string error;
    rack.itf.ParsePatch(tree, "Kept.patch", root, error);
    rack.Player().GetLayout().CopyFrom(root);
    ASSERT_NE(dynamic_cast<PlaceholderProcessor*>(rack.Player().GetProcessor(7).get()), nullptr);

    for (int save = 0; save < 2; ++save) // a second save (a rate change, the host's state) keeps it too
    {
        ArchiveFileTree out;
        ASSERT_TRUE(WritePatchToArchive(rack.itf, out, "Kept", rack.Player()));
        ByteBuffer saved;
        out.ReadFile("Kept.patch", saved);
        const std::string name = "plugin " + std::to_string(rack.Id(7)) + ".bin";
        EXPECT_NE(saved.ToString().find("state : \"" + name + "\""), std::string::npos) << saved.ToString();
        FileTree* written = out.OpenFolder("Kept");
        ASSERT_NE(written, nullptr);
        std::vector<std::string> entries;
        written->ListFiles(entries, false, "");
        EXPECT_EQ(entries, std::vector<std::string> { name });
        ByteBuffer bytes;
        ASSERT_EQ(written->ReadFile(name, bytes), "");
        EXPECT_EQ(bytes.ToString(), state);
    }
}
