/*
 * Follows a parameter edit from the render table to the audio, and checks that modulation values
 * are taken at one shared beat position. The player owns both tables and PlayerTablesAPI hands
 * them to the processor, so a test can edit one side and measure the gain on the other. An edit is
 * heard only after CommitModulations and then RefreshProcessingTable. Beat position and frame rate
 * are shared by the whole process, so the second test puts them back.
 */
#include "FakeModuleAPI.h"
#include "TestModule.h"

#include "engine/VoderirEngine.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/GlobalFPS.h"
#include "modules/framework/SharedPlayHeadInfo.h"

#include <gtest/gtest.h>

namespace
{
// Hands modules the player's own tables, as the host-level API does.
class PlayerTablesAPI : public FakeModuleAPI
{
public:
    explicit PlayerTablesAPI(VoderirPlayer& p) : player(p) {}
    ModulationDesc* GetRenderModulations(PluginHostID slot) override { return player.GetRenderModulations(slot); }
    ModulationDesc* GetProcessModulations(PluginHostID slot) override { return player.GetProcessModulations(slot); }
    VoderirPlayer& player;
};
}

TEST(ParameterTables, EditsReachAudioOnlyAfterACommitAndTheBlocksCopy)
{
    VoderirEngine engine { nullptr };
    VoderirPlayer player { nullptr, &engine };
    PlayerTablesAPI host(player);
    TestModuleProcessor processor(host, 5, LoadData {});
    VoderirFrame frame;
    SignalBuffer audio(128);
    // The block is processed in place, so it is refilled with ones each time; the first sample is
    // then the gain itself.
    auto gainOfOneBlock = [&] {
        for (float& s : audio.AsMono()->samples)
            s = 1.0f;
        processor.ProcessAudio(audio, &frame);
        return audio.AsMono()->samples[0];
    };

    EXPECT_EQ(gainOfOneBlock(), 0.0f); // the processing table still holds plain zeros
    player.CommitModulations();
    EXPECT_EQ(gainOfOneBlock(), 0.0f); // committed, not yet copied for the audio side
    player.RefreshProcessingTable();
    EXPECT_EQ(gainOfOneBlock(), 1.0f); // the constructor's 0.5, doubled

    processor.Module().GetModulations()[TestModule::kGain].SetValue(0.25);
    // Refreshing without a commit copies the old values again, so the gain stays at 1. After the
    // commit it is 0.25 * 2 = 0.5.
    player.RefreshProcessingTable();
    EXPECT_EQ(gainOfOneBlock(), 1.0f);
    player.CommitModulations();
    player.RefreshProcessingTable();
    EXPECT_EQ(gainOfOneBlock(), 0.5f);

    // A cable follows its source inside the table it was copied into.
    ModulationDesc cable(ModulationDesc::CABLE);
    // The pointer leads into the render table, while slot and parameter name the same source by
    // number. In the processing table the copy must point to that table's own entry, or audio
    // would read uncommitted edits.
    cable.cableSource = &player.GetRenderModulations(5)[TestModule::kGain];
    cable.sourceHost = 5;
    cable.sourceParameter = TestModule::kGain;
    ASSERT_TRUE(player.SetModulation(6, 3, cable));
    player.CommitModulations();
    player.RefreshProcessingTable();
    const ModulationDesc& copied = player.GetProcessModulations(6)[3];
    EXPECT_EQ(copied.cableSource, &player.GetProcessModulations(5)[TestModule::kGain]);
    EXPECT_FLOAT_EQ(float(copied.Value()), 0.25f);
    player.GetRenderModulations(5)[TestModule::kGain].SetValue(0.75);
    EXPECT_FLOAT_EQ(float(copied.Value()), 0.25f);
    EXPECT_FLOAT_EQ(float(player.GetRenderModulations(6)[3].Value()), 0.75f);
    audio.Clear();
}

TEST(ParameterTables, ValuesAreTakenAtTheSharedBeatPosition)
{
    ModulationDesc sine(ModulationDesc::SINE); // one cycle per beat
    sine.high = 1.0f;
    EXPECT_EQ(SharedPlayHeadInfo::BeatPosition(), 4.0);
    EXPECT_NEAR(sine.Value(), 0.0, 1e-6);
    PlayHeadInfo info;
    info.beatPosition = 2.5;
    SharedPlayHeadInfo::Publish(info);
    // Beat 2.5 is half a cycle in, where the curve is at its high value; on the whole beat 4 it
    // was at 0.
    EXPECT_NEAR(sine.Value(), 1.0, 1e-6);
    float voice = 0.0f;
    ModulationDesc plain(ModulationDesc::ZERO);
    plain.children[0] = &sine; // a plain value per voice is its value at the shared position
    ASSERT_TRUE(plain.EvaluateVoices(nullptr, &voice, 1, 0, 48000.0f, 0.0f));
    EXPECT_NEAR(voice, 1.0f, 1e-6);
    SharedPlayHeadInfo::ResetForTests();

    EXPECT_EQ(globalFPS.load(), 60);
    // Zero is raised to 1, so the rate stays usable as a divisor.
    SetGlobalFPS(0);
    EXPECT_EQ(globalFPS.load(), 1);
    SetGlobalFPS(60);
}
