// The edit-table commit: it publishes only after an edit, and changes the audio side makes go
// through the player's queue into the edit table at the next commit, staying in force on the
// audio side until then. Also run under ThreadSanitizer (modulation_commit_tsan).
#include "engine/VoderirEngine.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/ModulationDesc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
struct CommitFixture : ::testing::Test
{
    VoderirEngine engine { nullptr };
    VoderirPlayer player { nullptr, &engine };

    ModulationDesc& Edit(int slot, int parameter) { return player.GetEditTable()[slot * 100 + parameter]; }
    ModulationDesc& Process(int slot, int parameter) { return player.GetProcessTable()[slot * 100 + parameter]; }
    static ModulationDesc Plain(double v)
    {
        ModulationDesc d;
        d.SetValue(v);
        return d;
    }
};
}

TEST_F(CommitFixture, ACommitWithoutAnEditPublishesNothingAndLeavesTheAudioSideAlone)
{
    Edit(4, 4).SetValue(0.25);
    player.CommitModulations();
    player.RefreshProcessingTable();
    EXPECT_EQ(player.GetCommitCount(), 1u);
    EXPECT_FLOAT_EQ(float(Process(4, 4).Value()), 0.25f);

    // What the audio side holds now is not copied over again by commits that change nothing.
    Process(4, 4).SetValue(0.5);
    for (int frame = 0; frame < 60; ++frame)
    {
        player.CommitModulations();
        player.RefreshProcessingTable();
    }
    EXPECT_EQ(player.GetCommitCount(), 1u);
    EXPECT_FLOAT_EQ(float(Process(4, 4).Value()), 0.5f);

    Edit(4, 5).SetValue(0.75);
    player.CommitModulations();
    player.RefreshProcessingTable();
    EXPECT_EQ(player.GetCommitCount(), 2u);
    EXPECT_FLOAT_EQ(float(Process(4, 4).Value()), 0.25f);
    EXPECT_FLOAT_EQ(float(Process(4, 5).Value()), 0.75f);
}

TEST_F(CommitFixture, AudioSideChangesActAtOnceAndReachTheEditTableAtTheNextCommit)
{
    ASSERT_TRUE(player.PostAudioEdit(6, 1, Plain(0.9)));
    EXPECT_FLOAT_EQ(float(Process(6, 1).Value()), 0.9f) << "in force on the audio side at once";
    EXPECT_FLOAT_EQ(float(Edit(6, 1).Value()), 0.0f) << "the audio side never writes the edit table";

    // A commit of another edit that the audio side copies before it took the change keeps it.
    Edit(5, 5).SetValue(0.3);
    player.CommitModulations();
    ASSERT_TRUE(player.PostAudioEdit(6, 2, Plain(0.6)));
    player.RefreshProcessingTable();
    EXPECT_FLOAT_EQ(float(Process(5, 5).Value()), 0.3f);
    EXPECT_FLOAT_EQ(float(Process(6, 1).Value()), 0.9f);
    EXPECT_FLOAT_EQ(float(Process(6, 2).Value()), 0.6f) << "posted after that commit: still in force";
    EXPECT_FLOAT_EQ(float(Edit(6, 1).Value()), 0.9f);
    EXPECT_FLOAT_EQ(float(Edit(6, 2).Value()), 0.0f);

    player.CommitModulations(); // only the posted change is new
    EXPECT_FLOAT_EQ(float(Edit(6, 2).Value()), 0.6f);
    player.RefreshProcessingTable();
    EXPECT_FLOAT_EQ(float(Process(6, 2).Value()), 0.6f);

    ModulationDesc cable(ModulationDesc::CABLE);
    cable.cableSource = &Process(1, 1);
    EXPECT_FALSE(player.PostAudioEdit(6, 3, cable)) << "pointers into a table are not the audio side's to set";
    ModulationDesc sine(ModulationDesc::SINE);
    sine.children[0] = &Process(1, 2);
    EXPECT_FALSE(player.PostAudioEdit(6, 3, sine));
    EXPECT_FALSE(player.PostAudioEdit(100, 0, Plain(0.1)));
}

TEST_F(CommitFixture, AFullQueueRefusesTheChangeUntilACommitTakesThem)
{
    int taken = 0;
    while (player.PostAudioEdit(7, taken % 100, Plain(0.5)) && taken < 10000)
        ++taken;
    EXPECT_GT(taken, 100);
    EXPECT_LT(taken, 10000);
    player.CommitModulations();
    EXPECT_TRUE(player.PostAudioEdit(7, 0, Plain(0.25)));
}

// The render thread edits and commits every frame while the audio thread refreshes its copy and
// posts its own changes: every change lands, and (under ThreadSanitizer) nothing races.
TEST_F(CommitFixture, CommitsAndAudioSideChangesFromTwoThreads)
{
    constexpr int kRounds = 400;
    std::atomic<bool> audioDone { false };
    std::atomic<int> posted { 0 };
    std::thread audio([&] {
        for (int b = 0; b < kRounds; ++b)
        {
            player.RefreshProcessingTable();
            if (player.PostAudioEdit(9, b % 10, Plain(double(b % 10) / 10.0)))
                ++posted;
            std::this_thread::yield();
        }
        audioDone = true;
    });
    int frame = 0;
    while (!audioDone.load() || frame < kRounds)
    {
        Edit(8, frame % 10).SetValue(double(frame % 10) / 20.0);
        player.CommitModulations();
        ++frame;
    }
    audio.join();
    player.CommitModulations();
    player.RefreshProcessingTable();
    EXPECT_GT(posted.load(), 0);
    for (int p = 0; p < 10; ++p)
    {
        EXPECT_FLOAT_EQ(float(Edit(8, p).Value()), float(p) / 20.0f);
        EXPECT_FLOAT_EQ(float(Process(8, p).Value()), float(p) / 20.0f);
        EXPECT_FLOAT_EQ(float(Edit(9, p).Value()), float(p) / 10.0f);
        EXPECT_FLOAT_EQ(float(Process(9, p).Value()), float(p) / 10.0f);
    }
}
