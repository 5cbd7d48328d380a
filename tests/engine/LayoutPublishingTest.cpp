#include "support/TestRackProcessor.h"

#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirEngine.h"

#include <gtest/gtest.h>

#include <functional>

// The audio thread reads only published copies of the rack layout: edits of the live tree reach
// it through PublishLayout, and a copy it may still be reading is never freed under it.
namespace
{
// An output stage that reads the published layout at the start of its block, lets the test act
// in the middle of the block, then reads the same copy again.
class LayoutReadingStage : public TestOutputStage
{
public:
    void Process(VoderirPlayer& player, SignalBuffer&, SignalBuffer&, const VoderirFrame&, const ToneSettings*,
                 int, int32_t&, bool) override
    {
        const RackLayoutNode& layout = player.GetPublishedLayout();
        seenBefore = Shape(layout);
        if (midBlock)
            midBlock();
        seenAfter = Shape(layout);
    }
    static std::vector<int> Shape(const RackLayoutNode& n)
    {
        std::vector<int> shape { n.GetValue(), n.GetNumChildren() };
        for (int i = 0; i < n.GetNumChildren(); ++i)
            for (int v : Shape(*n.GetChild(i)))
                shape.push_back(v);
        return shape;
    }
    std::function<void()> midBlock;
    std::vector<int> seenBefore, seenAfter;
};

struct LayoutFixture : ::testing::Test
{
    VoderirEngine engine { nullptr };
    VoderirPlayer player { nullptr, &engine };
    LayoutReadingStage* stage = new LayoutReadingStage();
    StereoBlock output {};

    void SetUp() override
    {
        player.SetOutputProcessing(stage);
        player.SetProcessingEnabled(true);
    }
    void RunBlock()
    {
        SignalBuffer signal(128);
        signal.AsMono();
        output.count = 128;
        FrameArguments a;
        a.signal = &signal;
        a.output = &output;
        a.sampleRate = 48000;
        player.ProcessBlock(a);
        signal.Clear();
    }
};
}

TEST_F(LayoutFixture, EditsReachTheAudioThreadOnlyWhenPublished)
{
    auto& root = player.GetLayout();
    root.SetChild(0, 0).SetChild(0, 41);
    RunBlock();
    EXPECT_EQ(stage->seenBefore, (std::vector<int> { 0, 0 })); // not yet published

    player.PublishLayout();
    RunBlock();
    EXPECT_EQ(stage->seenBefore, (std::vector<int> { 0, 1, 0, 1, 41, 0 }));

    // A move publishes by itself.
    player.GetSlotInfo(5)->hostId = 41;
    player.GetPluginManager(5)->Install(std::make_shared<TestRackProcessor>());
    auto& target = root.GetChild(0)->SetChild(1, 0);
    ASSERT_TRUE(player.MovePlugin(41, &target));
    RunBlock();
    EXPECT_EQ(stage->seenBefore, (std::vector<int> { 0, 1, 0, 2, 0, 0, 41, 0 }));
}

TEST_F(LayoutFixture, ACopyInUseSurvivesUntilItsBlockEnds)
{
    auto& root = player.GetLayout();
    root.SetChild(0, 0).SetChild(0, 7);
    player.PublishLayout();
    EXPECT_EQ(player.FreeRetiredLayouts(), 0u); // no block runs: nothing can hold the old copy

    size_t waitingMidBlock = 99;
    stage->midBlock = [&] {
        // A writer grows and reshapes the tree while the block reads the old copy.
        for (int i = 0; i < 50; ++i)
        {
            root.ClearChildren();
            for (int c = 0; c <= i % 9; ++c)
                root.InsertChild(0).InsertChild(0).SetValue(100 + c);
            player.PublishLayout();
        }
        waitingMidBlock = player.FreeRetiredLayouts();
    };
    RunBlock();
    EXPECT_EQ(stage->seenBefore, (std::vector<int> { 0, 1, 0, 1, 7, 0 }));
    EXPECT_EQ(stage->seenAfter, stage->seenBefore);
    EXPECT_EQ(waitingMidBlock, 50u); // the copy of this block and every one retired since
    EXPECT_EQ(player.FreeRetiredLayouts(), 0u);

    stage->midBlock = nullptr;
    RunBlock();
    EXPECT_EQ(stage->seenBefore.size(), 2u + 5u * 4u); // the last shape: five columns of one entry
}
