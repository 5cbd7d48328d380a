/*
 * Drives a ChainProcessor in slot 5 against a fake host. Make parses optional patch text and
 * builds the processor from it; SetPower then sets the switch in both the render and the process
 * table, which are separate here. Frames and audio blocks go through ProcessFrame and
 * ProcessAudio, and saved state is fed back into Make to check the round trip. The last two tests
 * need no processor: they cover the static title and label rules and the search for a parent in
 * the rack layout.
 */
#include "FakeModuleAPI.h"

#include "app/ByteBuffer.h"
#include "app/TreeTextReader.h"
#include "engine/RackLayoutNode.h"
#include "engine/SignalBuffer.h"
#include "modules/framework/ChainModule.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
struct ChainFixture : ::testing::Test
{
    // stateText: the body of the chain's block in a patch.
    std::unique_ptr<ChainProcessor> Make(const char* stateText = nullptr)
    {
        // Owns the parsed tree while the constructor reads it. The tree is gone when Make returns,
        // so the chain has to take what it needs during construction. Without text data.tree is
        // null and the chain keeps its defaults.
        std::unique_ptr<TreeTextNode> tree;
        if (stateText != nullptr)
        {
            const std::string block = "host 5 : Chain { " + std::string(stateText) + " }";
            tree = TreeTextReader::ParseText(block.data(), block.size());
        }
        LoadData data;
        data.tree = tree.get();
        return std::make_unique<ChainProcessor>(api, 5, data);
    }
    static ChainModule& Module(ChainProcessor& p) { return *static_cast<ChainModule*>(p.GetModule()); }
    void SetPower(double v)
    {
        api.GetRenderModulations(5)[ChainModule::kEnable].SetValue(v);
        api.GetProcessModulations(5)[ChainModule::kEnable].SetValue(v);
    }

    FakeModuleAPI api;
};
}

TEST_F(ChainFixture, SwitchedOffItPassesNoVoicesAndSilence)
{
    auto p = Make();
    EXPECT_DOUBLE_EQ(api.GetRenderModulations(5)[0].Value(), 1.0);
    SetPower(1.0); // as the player's table copy hands it to the audio side
    EXPECT_EQ(api.GetParameterFlags(5, 0), 4);
    EXPECT_EQ(api.GetParameterFlags(5, 3), 8);
    EXPECT_EQ(api.GetParameterFlags(5, 8), 1);

    VoderirFrame input;
    input.lowestPitch = 45;
    input.voices.numVoices = 3;
    input.controllers.push_back({ 7, 100 });
    SignalBuffer audio(128);
    auto* stereo = audio.AsStereo();
    std::fill(std::begin(stereo->left), std::end(stereo->left), 0.5f);
    std::fill(std::begin(stereo->right), std::end(stereo->right), -0.5f);

    EXPECT_EQ(p->ProcessFrame(&input)->voices.numVoices, 3);
    p->ProcessAudio(audio, &input);
    EXPECT_EQ(audio.AsStereo()->left[10], 0.5f);

    SetPower(0.0);
    EXPECT_TRUE(p->IsSwitchedOff());
    const auto* out = p->ProcessFrame(&input);
    // Switched off, the chain drops the voices but still passes the lowest pitch and the
    // controllers on.
    EXPECT_EQ(out->voices.numVoices, 0);
    EXPECT_EQ(out->lowestPitch, 45);
    ASSERT_EQ(out->controllers.size(), 1u);
    p->ProcessAudio(audio, &input);
    for (int i = 0; i < kMaxSignalSamples; ++i)
        ASSERT_TRUE(audio.AsStereo()->left[i] == 0.0f && audio.AsStereo()->right[i] == 0.0f) << i;

    auto* lanes = audio.AsLanes();
    lanes->blocks[3].right[255] = 1.0f;
    ChainModule::Silence(audio);
    EXPECT_EQ(audio.AsLanes()->blocks[3].right[255], 0.0f);
    audio.Clear();
}

TEST_F(ChainFixture, FramesWithControllerChangesPassWithoutAllocating)
{
    auto p = Make();
    SetPower(1.0);
    VoderirFrame input;
    input.controllers.reserve(1024);
    for (int c = 0; c < 1024; ++c)
        input.controllers.push_back({ 1 + c % 127, c % 128 });
    // Starts after the input is filled, so those allocations do not count. The frame watched is
    // the first one, because a later one could reuse storage that the first had grown.
    allocation_counter::ScopedAllocationWatch watch;
    const VoderirFrame* out = p->ProcessFrame(&input);
    EXPECT_EQ(watch.Count(), 0) << "the first frame with controllers";
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->controllers.size(), 1024u);
    EXPECT_EQ(out->controllers[130], input.controllers[130]);
}

TEST_F(ChainFixture, ConsecutiveChainsTakeDifferentHues)
{
    // The counter is shared between chains, so it is set here to be independent of chains made
    // earlier. Each chain takes 10/57, about 0.175, off it: -0.025, -0.201, -0.376, and then
    // -0.552, which becomes 0.448.
    ChainModule::HueCounter() = 0.15f;
    std::vector<float> hues;
    for (int i = 0; i < 4; ++i)
        hues.push_back(Module(*Make()).GetHue());
    EXPECT_FLOAT_EQ(hues[0], 0.15f - 10.0f / 57.0f);
    EXPECT_LT(hues[2], 0.0f);
    EXPECT_GT(hues[3], 0.0f); // wrapped by +1
}

TEST_F(ChainFixture, ColourAndPowerSaveAndLoad)
{
    auto p = Make("color :\n{\nred : 1.00\ngreen : 0.502\nblue : 0.00\n}\nenable : 0.00");
    const auto& c = Module(*p).GetChainColour();
    EXPECT_EQ(int(c.r), 255);
    // 0.502 x 255 is 128.01, truncated to 128. Saving keeps two decimals, so the reload below ends
    // at 127.
    EXPECT_EQ(int(c.g), 128);
    EXPECT_EQ(int(c.b), 0);
    EXPECT_DOUBLE_EQ(api.GetRenderModulations(5)[0].Value(), 0.0);
    ByteBuffer writer;
    ASSERT_TRUE(p->SaveState(writer, nullptr));
    const auto text = writer.ToIndentedText();
    EXPECT_NE(text.find("red : 1.00"), std::string::npos) << text;
    EXPECT_NE(text.find("green : 0.50"), std::string::npos) << text;
    EXPECT_NE(text.find("blue : 0.00"), std::string::npos) << text;
    EXPECT_EQ(text.find("input"), std::string::npos); // only a cable is saved

    auto q = Make(text.c_str());
    const auto& d = Module(*q).GetChainColour();
    EXPECT_EQ(int(d.r), 255);
    EXPECT_EQ(int(d.g), 127); // 0.50 x 255, truncated
    EXPECT_EQ(int(d.b), 0);

    // Components that are no number, out of range or not single values read as 0; an empty tree
    // changes nothing.
    auto r = Make("color :\n{\nred : x\ngreen : 7\nblue : { }\n}");
    EXPECT_EQ(int(Module(*r).GetChainColour().r), 0);
    EXPECT_EQ(int(Module(*r).GetChainColour().g), 0);
    TreeTextNode empty;
    LoadData none;
    none.tree = &empty;
    EXPECT_TRUE(Module(*q).Load(none));
    EXPECT_EQ(int(Module(*q).GetChainColour().r), 255);
}

TEST(ChainModule, TitlesAndChildLabels)
{
    // slot3 is the name of the module in slot 3. It matters for slot 12, which shows HALVARD AMP
    // when that module is there and CHAIN otherwise; slot 27 is MASTER with or without it.
    struct Title { int slot; const char* slot3; const char* title; };
    for (const auto& t : { Title { 27, "Halvard AMP", "MASTER" }, Title { 27, "", "MASTER" },
                           Title { 5, "Halvard AMP", "TRANSIENT" }, Title { 12, "Halvard AMP", "HALVARD AMP" },
                           Title { 19, "Halvard AMP", "SYNTH" }, Title { 12, "Chain", "CHAIN" } })
        EXPECT_EQ(ChainModule::Title(t.slot, t.slot3), t.title) << t.slot << t.slot3;

    // A plain path is cut to the file name without its ending, and a drive letter's colon does not
    // mark a kind. Cabinet and Reverb show the kind, while Backing shows the file when a full path
    // follows and a fixed text otherwise. The last name's 40 characters become 30: three dots, a
    // space and the final 26.
    struct Label { const char* name; const char* shown; };
    for (const auto& l : { Label { "C:\\Kits\\Drums.sfz", "Drums" }, Label { "/kits/Bass.wav", "Bass" },
                           Label { "Cabinet:/ir/a.wav", "Cabinet" }, Label { "Reverb:hall.wav", "Reverb" },
                           Label { "Backing:/songs/Tune.mp3", "Tune" }, Label { "Backing:tune.mp3", "Backing Track" },
                           Label { "Gain", "Gain" },
                           Label { "0123456789012345678901234567890123456789", "... 45678901234567890123456789" } })
        EXPECT_EQ(ChainModule::ChildLabel(l.name), l.shown) << l.name;
}

TEST(RackLayoutNode, FindParentOfSearchesDepthFirst)
{
    RackLayoutNode root;
    root.InsertChild(0).SetValue(1);
    // Kept by reference while root gains another child, and compared by address below, so
    // InsertChild must not move nodes that exist.
    auto& column = root.InsertChild(1);
    column.InsertChild(0).SetValue(5);
    column.InsertChild(1).SetValue(7);
    auto& inner = column.InsertChild(2);
    inner.InsertChild(0).SetValue(9);
    root.InsertChild(2).SetValue(7);

    EXPECT_EQ(RackLayoutNode::FindParentOf(&root, 1), &root);
    EXPECT_EQ(RackLayoutNode::FindParentOf(&root, 7), &column); // the column comes before the later leaf
    EXPECT_EQ(RackLayoutNode::FindParentOf(&root, 9), &inner);
    EXPECT_EQ(RackLayoutNode::FindParentOf(&root, 42), nullptr);
    EXPECT_EQ(RackLayoutNode::FindParentOf(nullptr, 1), nullptr);
}
