// A cleared slot's descriptors in the committed and processing tables: the slot's module owns what
// they point into (a wobble table, a trail), so no table may reach it once the slot is cleared,
// even when the audio thread's refresh finds the controls lock busy.
#include "engine/PluginManager.h"
#include "engine/VoderirEngine.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/ModulationDesc.h"
#include "support/TestRackProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace cleared_slot_rows_test
{
constexpr int kSource = 20, kConsumer = 14, kWobble = 3, kCabled = 2;

struct ClearedSlotRows : ::testing::Test
{
    VoderirEngine engine { nullptr };
    VoderirPlayer player { nullptr, &engine };
    std::vector<double> wobble = std::vector<double>(ModulationDesc::wobbleTableLength, 0.25);

    static int At(int slot, int parameter) { return slot * VoderirPlayer::kNumParameters + parameter; }

    // A source module whose parameter is a wobble on its table, and a consumer cabled to it, as
    // the audio thread sees them.
    void SetUp() override
    {
        player.GetPluginManager(kSource)->Install(std::make_shared<TestRackProcessor>());
        ASSERT_TRUE(player.SetModulation(kSource, kWobble, ModulationDesc(ModulationDesc::WOBBLE, wobble.data())));
        ModulationDesc cable(ModulationDesc::CABLE);
        cable.cableSource = &player.GetEditTable()[At(kSource, kWobble)];
        cable.sourceHost = kSource;
        cable.sourceParameter = kWobble;
        ASSERT_TRUE(player.SetModulation(kConsumer, kCabled, cable));
        player.CommitModulations();
        player.RefreshProcessingTable();
        ASSERT_EQ(player.GetProcessTable()[At(kConsumer, kCabled)].cableSource,
                  &player.GetProcessTable()[At(kSource, kWobble)]);
    }

    // Nothing in the table leads to the source's row or its wobble table.
    void ExpectNothingReachesTheSource(const ModulationDesc* table, const char* which)
    {
        const ModulationDesc* row = table + At(kSource, 0);
        for (int i = 0; i < VoderirPlayer::kNumSlots * VoderirPlayer::kNumParameters; ++i)
        {
            const ModulationDesc& d = table[i];
            EXPECT_NE(d.wobbleTable, wobble.data()) << which << " " << i;
            if (d.kind == ModulationDesc::CABLE)
                EXPECT_FALSE(d.cableSource >= row && d.cableSource < row + VoderirPlayer::kNumParameters)
                    << which << " " << i;
        }
    }
};

TEST_F(ClearedSlotRows, NoTableReachesAClearedModuleEvenWhenTheRefreshFindsTheLockBusy)
{
    ASSERT_TRUE(player.ClearSlot(kSource, true));
    ExpectNothingReachesTheSource(player.GetCommittedTable(), "committed");

    // A commit on another thread holds the controls lock through the audio thread's refresh.
    std::atomic<bool> held { false }, release { false };
    std::thread committer([&] {
        const juce::ScopedLock sl(player.GetControlsLock());
        held = true;
        while (!release.load())
            std::this_thread::yield();
    });
    while (!held.load())
        std::this_thread::yield();
    player.RefreshProcessingTable();
    ExpectNothingReachesTheSource(player.GetProcessTable(), "processing, lock busy");
    release = true;
    committer.join();

    player.RefreshProcessingTable();
    ExpectNothingReachesTheSource(player.GetProcessTable(), "processing");
    EXPECT_EQ(player.GetProcessTable()[At(kConsumer, kCabled)].kind, ModulationDesc::ZERO);
}

TEST_F(ClearedSlotRows, AnAudioSideChangeOfTheClearedRowDoesNotComeBackWithTheNextCommit)
{
    ModulationDesc plain;
    plain.SetValue(0.9);
    ASSERT_TRUE(player.PostAudioEdit(kSource, 5, plain));
    ASSERT_TRUE(player.PostAudioEdit(kConsumer, 5, plain));
    ASSERT_TRUE(player.ClearSlot(kSource, true));
    player.CommitModulations();
    player.RefreshProcessingTable();
    EXPECT_FLOAT_EQ(float(player.GetEditTable()[At(kSource, 5)].Value()), 0.0f);
    EXPECT_FLOAT_EQ(float(player.GetProcessTable()[At(kSource, 5)].Value()), 0.0f);
    EXPECT_FLOAT_EQ(float(player.GetEditTable()[At(kConsumer, 5)].Value()), 0.9f) << "other rows keep theirs";
}

TEST_F(ClearedSlotRows, TheClearedModuleIsFreedByTheHousekeepingOnceNoBlockCanReachIt)
{
    std::atomic<int> destroyed { 0 };
    auto module = std::make_shared<TestRackProcessor>();
    module->onDestroy = [&destroyed] { ++destroyed; };
    player.GetPluginManager(kSource)->Install(std::move(module));
    engine.Update(); // the module SetUp installed
    ASSERT_TRUE(player.ClearSlot(kSource, true));
    // No block is running: nothing can still read the old rows, and the next block resets them.
    for (int i = 0; i < 4 && destroyed.load() == 0; ++i)
        engine.Update();
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(engine.NumRetired(), 0u);
}
} // namespace cleared_slot_rows_test
