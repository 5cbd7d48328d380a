// The knobs of the Clean Drive, the Flanger and the Chorus in a patch: written as the Gain writes
// its parameters (a cable kept as a cable), read back into knobs and settings, hostile lines
// clamped or ignored; and a cable or a modulation on a DRY / WET knob heard block by block.
#include "EffectTestRig.h"

#include "modules/effects/OverdriveModule.h"
#include "modules/effects/OverdriveProcessor.h"
#include "modules/effects/atk/ATKChorusModule.h"
#include "modules/effects/atk/ChorusProcessor.h"
#include "modules/effects/atk/FlangerProcessor.h"
#include "modules/effects/atk/MDAFlangerModule.h"
#include "modules/framework/VoderirFrame.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace effect_knob_state_test
{
using namespace effect_tests;

constexpr int kRate = 44100, kBlock = 128;

// The three effects behind one face: make one on a slot, turn a knob as its panel does, read the
// setting the knob drives.
struct Effect
{
    const char* name;
    std::vector<std::string> keys; // in parameter order
    std::function<std::unique_ptr<ModuleHostProcessor>(SlotHost&, int, const LoadData&)> make;
    // The knob's effect as the module holds it (the setting, not the descriptor).
    std::function<float(ModuleHostProcessor&, int)> setting;
};

std::vector<Effect> Effects()
{
    return {
        { "Clean Drive", { "drive" },
          [](SlotHost& h, int s, const LoadData& d) { return std::make_unique<OverdriveProcessor>(h, s, d); },
          [](ModuleHostProcessor& p, int i) {
              return float(static_cast<OverdriveProcessor&>(p).Module().GetModulations()[i].Value());
          } },
        { "Flanger", { "rate", "depth", "drywet" },
          [](SlotHost& h, int s, const LoadData& d) { return std::make_unique<FlangerProcessor>(h, s, d); },
          [](ModuleHostProcessor& p, int i) {
              float settings[5];
              static_cast<FlangerProcessor&>(p).Module().GetSettings(settings);
              static constexpr float scales[] = { 0.6f, 0.5f, 1.0f };
              return settings[i] / scales[i];
          } },
        { "Chorus", { "depth", "rate", "drywet" },
          [](SlotHost& h, int s, const LoadData& d) { return std::make_unique<ChorusProcessor>(h, s, d); },
          [](ModuleHostProcessor& p, int i) {
              auto& m = static_cast<ChorusProcessor&>(p).Module();
              return i == 0 ? m.GetDepth() : i == 1 ? m.GetRate() : m.GetMix();
          } },
    };
}

// A knob turned as the panel turns it: the descriptor, then the effect's own setting.
void Turn(ModuleHostProcessor& p, SlotHost& host, int slot, int i, double v)
{
    host.GetRenderModulations(slot)[i].SetValue(v);
    if (auto* atk = dynamic_cast<ATKEffect*>(p.GetModule()))
        atk->SetParameter(i, v);
}

std::string Saved(ModuleHostProcessor& p)
{
    ByteBuffer writer;
    EXPECT_TRUE(p.SaveState(writer, nullptr));
    return Text(writer);
}

TEST(EffectKnobState, TurnedKnobsAreSavedAndReadBackIntoKnobsAndSettings)
{
    SlotHost host;
    int slot = 4;
    for (const Effect& e : Effects())
    {
        SCOPED_TRACE(e.name);
        auto original = e.make(host, ++slot, LoadData {});
        const int first = slot;
        for (size_t i = 0; i < e.keys.size(); ++i)
            Turn(*original, host, first, int(i), 0.2 + 0.25 * double(i));
        const std::string text = Saved(*original);
        for (const auto& key : e.keys)
            EXPECT_NE(text.find(key + " : "), std::string::npos) << text;

        const StateText state(text);
        auto reopened = e.make(host, ++slot, state.Data());
        for (size_t i = 0; i < e.keys.size(); ++i)
        {
            const float v = 0.2f + 0.25f * float(i);
            EXPECT_NEAR(host.GetRenderModulations(slot)[i].Value(), v, 1e-6) << e.keys[i];
            EXPECT_NEAR(e.setting(*reopened, int(i)), v, 1e-6) << e.keys[i];
        }

        // A block without the knobs opens as a new module does.
        const StateText empty("other : 1\n");
        auto plain = e.make(host, ++slot, empty.Data());
        auto fresh = e.make(host, ++slot, LoadData {});
        for (size_t i = 0; i < e.keys.size(); ++i)
            EXPECT_EQ(e.setting(*plain, int(i)), e.setting(*fresh, int(i))) << e.keys[i];
    }
}

TEST(EffectKnobState, ACabledKnobIsSavedAsItsCableAndHostileLinesAreClampedOrIgnored)
{
    SlotHost host;
    FlangerProcessor flanger(host, 20);
    ASSERT_TRUE(host.Connect(3, 7, 20, MDAFlangerModule::kMix));
    const std::string text = Saved(flanger);
    EXPECT_NE(text.find("drywet : Cable"), std::string::npos) << text;
    host.connections.clear();
    const StateText cabled(text);
    FlangerProcessor reopened(host, 21, cabled.Data());
    ASSERT_EQ(host.connections.size(), 1u);
    EXPECT_EQ(host.connections[0].srcHost, 3);
    EXPECT_EQ(host.connections[0].srcParameter, 7);
    EXPECT_EQ(host.connections[0].dstParameter, MDAFlangerModule::kMix);

    struct Case
    {
        const char* body;
        float depth; // the knob read back
    };
    const Case cases[] = {
        { "depth : words\n", 0.5f },     { "depth : nan\n", 0.5f },         { "depth : 1e30\n", 1.0f }, // no number: the default
        { "depth : -4\n", 0.0f },        { "depth : 0.1\ndepth : 0.9\n", 0.9f },
        { "depth : Cable\n{\nhost : 500\nparameter : 2\n}\n", 0.5f },
    };
    int slot = 30;
    for (const Case& c : cases)
    {
        const StateText state(c.body);
        ChorusProcessor chorus(host, ++slot, state.Data());
        EXPECT_FLOAT_EQ(chorus.Module().GetDepth(), c.depth) << c.body;
        EXPECT_FLOAT_EQ(float(host.GetRenderModulations(slot)[ATKChorusModule::kDepth].Value()), c.depth) << c.body;
    }
}

TEST(EffectKnobState, ACableOnDryWetIsHeardEachBlockWithoutAKnobMove)
{
    SlotHost host;
    constexpr int kSource = 3, kSlot = 9;
    FlangerProcessor flanger(host, kSlot);
    ChorusProcessor chorus(host, kSlot + 1);
    for (ModuleHostProcessor* p : { static_cast<ModuleHostProcessor*>(&flanger), static_cast<ModuleHostProcessor*>(&chorus) })
        p->SetSampleRate(kRate, kBlock);
    host.ProcessCable(kSource, 0, kSlot, MDAFlangerModule::kMix);
    host.ProcessCable(kSource, 0, kSlot + 1, ATKChorusModule::kMix);
    ModulationDesc& source = host.GetProcessModulations(kSource)[0];
    VoderirFrame frame;
    SignalBuffer audio(kBlock);
    for (float level : { 0.1f, 0.8f, 0.0f, 1.0f })
    {
        SCOPED_TRACE(level);
        source.SetValue(level);
        for (ModuleHostProcessor* p : { static_cast<ModuleHostProcessor*>(&flanger), static_cast<ModuleHostProcessor*>(&chorus) })
        {
            audio.AsStereo()->count = kBlock;
            p->GetModule()->ProcessAudio(audio, &frame);
        }
        EXPECT_FLOAT_EQ(flanger.Module().GetCoefficients().wet, level);
        EXPECT_FLOAT_EQ(flanger.Module().GetCoefficients().dry, 1.0f - level);
        EXPECT_FLOAT_EQ(chorus.Module().GetMix(), level);
    }
    audio.Clear();

    // A plain knob is left to its moves: the audio side does not overwrite a binary record's mix.
    FlangerProcessor plain(host, kSlot + 2);
    plain.SetSampleRate(kRate, kBlock);
    plain.Module().SetParameter(MDAFlangerModule::kMix, 0.3);
    host.Commit(kSlot + 2);
    audio.AsStereo()->count = kBlock;
    plain.Module().ProcessAudio(audio, &frame);
    EXPECT_FLOAT_EQ(plain.Module().GetCoefficients().wet, 0.3f);
    audio.Clear();
}
} // namespace effect_knob_state_test
