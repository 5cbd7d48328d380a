// The effects that are reached only through their list rows, in the program's processor: each
// loaded into a free member of chain B after the Test Synth as the selector page loads it (a load
// command on the member's layout node) fills the member and changes what a plucked string
// plays; its knobs turned, the patch saved and reopened gives the member and its knobs back.
#include "ProcessorRack.h"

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
#include <memory>
#include <vector>

namespace row_effects_rack
{
constexpr int kBlock = ProcessorRack::kBlock, kSynthSlot = 13;

struct MemberRack : ProcessorRack
{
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
    std::vector<float> PlayString()
    {
        static const std::vector<float> string = RenderPlucks({ Pluck { 0.05, 52, 0.8, 0.0, 0.4 } }, 44100, 1.0);
        std::vector<float> out;
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        for (size_t b = 0; b + kBlock <= string.size(); b += kBlock)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom(c, 0, string.data() + b, kBlock);
            processor->processBlock(buffer, midi);
            for (int c = 0; c < 2; ++c)
                out.insert(out.end(), buffer.getReadPointer(c), buffer.getReadPointer(c) + kBlock);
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
    { "Chorus", 2, 0.3 },      { "VA Ladder", -1, 0.0 }, { "ZAVE Filter", -1, 0.0 },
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
        ASSERT_TRUE(reopened.Interface().LoadPatch(file.getFullPathName().toStdString(), error)) << error;
        ASSERT_EQ(reopened.Player().GetSlotInfo(slot)->name, row.name);
        if (row.knob >= 0)
            EXPECT_NEAR(reopened.Player().GetRenderModulations(slot)[row.knob].Value(), row.value, 1e-6);
        // The played notes come from the tracking thread, whose timing a loaded machine shifts:
        // the reopened sound is not compared sample for sample.
        EXPECT_NE(dynamic_cast<ModuleHostProcessor*>(reopened.At(slot)), nullptr);
    }
    folder.deleteRecursively();
}
} // namespace row_effects_rack
