// The effects that are reached only through their list rows, in the program's processor: each
// loaded into a free member of chain B after the Test Synth as the selector page loads it (a load
// command on the member's layout node) fills the member and changes what a plucked string
// plays; its knobs turned, the patch saved and reopened gives the member, its knobs and its sound
// back. Tracking runs in line with the blocks, from a built set, so each run plays alike.
#include "StandaloneProgram.h"

#include "app/InterfaceCommand.h"
#include "app/SlotLayout.h"
#include "app/St2AudioProcessor.h"
#include "engine/PluginManager.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirEngine.h"
#include "engine/VoderirPlayer.h"
#include "modules/effects/atk/ATKEffect.h"
#include "modules/framework/LoadData.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/framework/ModuleHostProcessor.h"
#include "modules/framework/TemporaryHomeEnvironment.h"
#include "support/PluckedStrings.h"
#include "support/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace row_effects_rack
{
constexpr int kBlock = 128, kSynthSlot = 13;
constexpr unsigned kSynthPhases = 1234; // the Test Synth's tables take their phases from std::rand

struct MemberRack : standalone_program::StandaloneProgram
{
    MemberRack() : StandaloneProgram(44100, kBlock) {}
    void TickUntilIdle()
    {
        for (int i = 0; i < 500 && !Interface().IsCommandQueueIdle(); ++i)
        {
            Interface().RunTimerTick();
            juce::Thread::sleep(10);
        }
        Interface().RunTimerTick();
    }
    // The default rack with the Test Synth in chain B, a free member after it and no reverb.
    void Build()
    {
        Interface().BuildDefaultPatch("");
        std::string error;
        std::srand(kSynthPhases);
        for (const auto& [slot, name] : { std::pair { 31, "" }, { 14, "" }, { 15, "" }, { kSynthSlot, "Test Synth" } })
            Interface().CreateModule(error, slot, name, LoadData(), true);
        SetSlotLayout(Player(), { 1 }, { { 5 }, { 12, kSynthSlot, -1 }, { 19 }, { 26, 27 } });
        Player().CommitModulations();
    }
    RackLayoutNode* ChainB() { return Player().GetLayout().GetChild(2); }
    // As the selector page loads a row into the member after the synth: the slot it went to.
    int LoadIntoFreeMember(const std::string& name)
    {
        RackLayoutNode* member = ChainB()->GetChild(2);
        Interface().GetModuleAPI().LoadPlugin(member, ModuleAPI::loadPluginCheck, name);
        TickUntilIdle();
        const int host = ChainB()->GetChild(2)->GetValue();
        return host == 0 ? -1 : Player().FindSlotOfHost(host);
    }
    ModuleHostProcessor* At(int slot)
    {
        return dynamic_cast<ModuleHostProcessor*>(Player().GetPluginManager(slot)->GetProcessor().get());
    }
    // The plucked string played from the rack's first block, the tracker's set built before it.
    std::vector<float> PlayString()
    {
        static const std::vector<float> string = RenderPlucks({ Pluck { 0.05, 52, 0.8, 0.0, 0.4 } }, 44100, 1.0);
        EXPECT_TRUE(Tracker().WaitUntilSetReady(10000));
        left.clear();
        right.clear();
        Play(string);
        std::vector<float> out;
        for (size_t b = 0; b + kBlock <= left.size(); b += kBlock)
        {
            out.insert(out.end(), left.begin() + long(b), left.begin() + long(b + kBlock));
            out.insert(out.end(), right.begin() + long(b), right.begin() + long(b + kBlock));
        }
        return out;
    }
};

float LargestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    float d = a.size() == b.size() ? 0.0f : 1e9f;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        d = std::max(d, std::abs(a[i] - b[i]));
    return d;
}

float Peak(const std::vector<float>& x)
{
    float p = 0.0f;
    for (float v : x)
        p = std::max(p, std::abs(v));
    return p;
}

struct Row
{
    const char* name;
    int knob; // the knob turned before the save; -1: none
    double value;
};
const Row kRows[] = {
    { "Clean Drive", 0, 0.7 }, { "Tube Amp", 0, 0.8 },    { "Flanger", 2, 0.9 },
    { "Chorus", 2, 0.3 },      { "VA Ladder", -1, 0.0 }, { "ZAVE Filter", 6, 0.6 },
};

TEST(RowEffectsRack, EachRowFillsAChainMemberChangesTheSoundAndComesBackFromItsPatch)
{
    std::vector<float> plain;
    {
        MemberRack rack;
        rack.Build();
        plain = rack.PlayString();
        ASSERT_GT(Peak(plain), 1e-3f) << "the synth plays the string's note";
    }
    const juce::File folder = UniqueTempFolder("row-effects");
    ASSERT_TRUE(folder.createDirectory());
    for (const Row& row : kRows)
    {
        SCOPED_TRACE(row.name);
        const juce::File file = folder.getChildFile(juce::String(row.name) + ".patch");
        std::vector<float> played;
        int slot = -1;
        {
            MemberRack rack;
            rack.Build();
            slot = rack.LoadIntoFreeMember(row.name);
            ASSERT_GT(slot, 0) << "the member is filled";
            EXPECT_EQ(rack.Player().GetSlotInfo(slot)->name, row.name);
            if (row.knob >= 0)
            {
                // As the panel turns it: the edit table, and an effect's own setting.
                rack.Player().GetRenderModulations(slot)[row.knob].SetValue(row.value);
                if (auto* atk = dynamic_cast<ATKEffect*>(rack.At(slot)->GetModule()))
                    atk->SetParameter(row.knob, row.value);
                rack.Player().CommitModulations();
            }
            played = rack.PlayString();
            EXPECT_GT(LargestDifference(played, plain), 1e-3f) << "the effect is heard";
            ASSERT_TRUE(rack.Interface().SavePatchFile(file));
        }
        MemberRack reopened;
        std::string error;
        std::srand(kSynthPhases);
        ASSERT_TRUE(reopened.Interface().LoadPatch(file.getFullPathName().toStdString(), error)) << error;
        ASSERT_EQ(reopened.Player().GetSlotInfo(slot)->name, row.name);
        if (row.knob >= 0)
            EXPECT_NEAR(reopened.Player().GetRenderModulations(slot)[row.knob].Value(), row.value, 1e-6);
        ASSERT_NE(dynamic_cast<ModuleHostProcessor*>(reopened.At(slot)), nullptr);
        EXPECT_LT(LargestDifference(reopened.PlayString(), played), 1e-5f) << "the reopened rack sounds the same";
    }
    folder.deleteRecursively();
}
} // namespace row_effects_rack
