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
