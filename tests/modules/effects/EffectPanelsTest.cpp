// The Gain, Mixer and Reverb panels painted by their processors as the rack page paints them: the
// faces they record, and pointer drags through their widgets that move the edit table, which the
// commit hands to the audio side. Drags past a widget's range clamp; pointers elsewhere change
// nothing.
#include "EffectTestRig.h"

#include "modules/effects/GainModule.h"
#include "modules/effects/GainProcessor.h"
#include "modules/effects/MixerModule.h"
#include "modules/effects/MixerProcessor.h"
#include "modules/effects/convolution/ReverbModule.h"
#include "support/PanelDriver.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace effect_tests;

namespace
{
struct RatedSlotHost : SlotHost
{
    void GetSampleRate(int& rate, int& block) override
    {
        rate = 44100;
        block = 128;
    }
};

template <typename Processor>
struct PanelRig
{
    static constexpr int kSlot = 9;
    explicit PanelRig(Sprite panel) : driver(*processor, panel) { host.Commit(kSlot); }

    ModulationDesc* Edit() { return host.GetRenderModulations(kSlot); }
    ModulationDesc* Process() { return host.GetProcessModulations(kSlot); }
    // Every value of the slot's row, as the audio side sees it after a commit.
    std::vector<float> Committed()
    {
        host.Commit(kSlot);
        std::vector<float> v;
        for (int i = 0; i < 24; ++i)
            v.push_back(float(Process()[i].Value()));
        return v;
    }

    RatedSlotHost host;
    std::unique_ptr<Processor> processor = std::make_unique<Processor>(host, kSlot, LoadData {});
    PanelDriver driver;
};

std::vector<float> Changed(const std::vector<float>& before, const std::vector<float>& after)
{
    std::vector<float> d;
    for (size_t i = 0; i < before.size(); ++i)
        d.push_back(after[i] != before[i] ? float(i) : -1.0f);
    d.erase(std::remove(d.begin(), d.end(), -1.0f), d.end());
    return d;
}
}

TEST(EffectPanels, GainRecordsItsCaptionAndItsKnobMovesOnlyTheGain)
{
    PanelRig<GainProcessor> rig(Sprite(100, 300));
    rig.driver.Frame();
    EXPECT_EQ(rig.driver.Count("GAIN"), 1);
    EXPECT_EQ(rig.driver.Count("Gain"), 1) << "the title";

    const auto before = rig.Committed();
    const Sprite knob = Sprite(100, 300).SubSprite(Bounds { 0.05f, 0.0f, 0.9f, 1.0f }).SubSprite(Bounds { 0.0f, 0.3f, 1.0f, 0.3f });
    rig.driver.Drag(PanelDriver::Centre(knob), 0, -2000); // far past the top of the range
    const auto after = rig.Committed();
    EXPECT_EQ(Changed(before, after), (std::vector<float> { float(GainModule::kGain) }));
    EXPECT_EQ(after[GainModule::kGain], 1.0f) << "clamped at the top";

    rig.driver.Drag(PanelDriver::Centre(knob), 0, 5000);
    EXPECT_EQ(rig.Committed()[GainModule::kGain], 0.0f) << "clamped at the bottom";
}

TEST(EffectPanels, MixerRecordsItsScaleCaptionsAndMeterAndItsFadersAndPansMove)
{
    PanelRig<MixerProcessor> rig(Sprite(300, 300));
    rig.host.records[3].name = "Halvard AMP"; // read at construction: this mixer has no amp layout
    rig.driver.Frame();
    for (const char* label : { "+6", "+0", "-6", "-12", "-24", "-90" })
        EXPECT_EQ(rig.driver.Count(label), 2) << label << " on both sides";
    EXPECT_EQ(rig.driver.Count("MASTER"), 1);
    EXPECT_EQ(rig.driver.Count("PAN"), 1);
    EXPECT_EQ(rig.driver.Count("TRANS."), 0);

    // Each fader follows the pointer to the top of its slide, a press below the slide's end to 0.
    for (int fader = 0; fader < 4; ++fader)
    {
        const auto before = rig.Committed();
        const Sprite column = rig.driver.Widget(fader);
        rig.driver.Drag(PanelDriver::Centre(column), 0, -int(column.hh)); // past the top
        const auto after = rig.Committed();
        EXPECT_EQ(Changed(before, after), (std::vector<float> { float(fader) })) << fader;
        EXPECT_EQ(after[size_t(fader)], 1.0f) << fader;
    }
    for (int pan = 4; pan < 7; ++pan)
    {
        const auto before = rig.Committed();
        rig.driver.Drag(PanelDriver::Centre(rig.driver.Widget(pan)), 3000, 0);
        const auto after = rig.Committed();
        EXPECT_EQ(Changed(before, after), (std::vector<float> { float(pan) })) << pan;
        EXPECT_EQ(after[size_t(pan)], 1.0f) << pan;
    }
    // The faders' faces are meter faces, recorded again when the value changed.
    auto* face = dynamic_cast<SecretTexture*>(rig.processor->GetModule()->GetParameterTexture(0));
    ASSERT_NE(face, nullptr);
    EXPECT_FALSE(face->IsEmpty());
}

TEST(EffectPanels, ReverbPlotsItsResponseAndItsFourKnobsMove)
{
    PanelRig<ReverbProcessor> rig(Sprite(200, 300));
    rig.driver.Frame();
    for (const char* caption : { "DRY / WET", "ROOM SIZE", "DAMPING", "REFLECTION", "GENERATE" })
        EXPECT_EQ(rig.driver.Count(caption), 1) << caption;
    auto* slot = dynamic_cast<SecretModuleAPI*>(&rig.driver.API());
    ASSERT_NE(slot, nullptr);
    int plots = 0;
    for (int i = SecretModuleAPI::kFirstHandedOut; i < slot->GetTextureCount(); ++i)
        for (const std::string& line : draw_record_dump::Lines(slot->GetPoolEntry(i)->colourList))
            plots += line.rfind("Polyline", 0) == 0 ? 1 : 0;
    EXPECT_EQ(plots, 1) << "the response plot";

    const Sprite panel(200, 300);
    const Bounds knobs[4] = { { 0.2f, 0.71f, 0.6f, 0.28f }, { 0.0f, 0.38f, 0.33f, 0.22f }, { 0.33f, 0.38f, 0.33f, 0.22f },
                              { 0.67f, 0.38f, 0.33f, 0.22f } };
    const int parameters[4] = { 0, 2, 3, 4 };
    for (int k = 0; k < 4; ++k)
    {
        const auto before = rig.Committed();
        rig.driver.Drag(PanelDriver::Centre(panel.SubSprite(knobs[k])), -4000, 0);
        const auto after = rig.Committed();
        EXPECT_EQ(Changed(before, after), (std::vector<float> { float(parameters[k]) })) << parameters[k];
        EXPECT_EQ(after[size_t(parameters[k])], 0.0f) << parameters[k];
    }
    EXPECT_TRUE(rig.driver.HasWidget(0));
    EXPECT_FALSE(rig.driver.HasWidget(2)) << "only dry/wet takes cables";
}

TEST(EffectPanels, PointersOutsideAnyWidgetChangeNothing)
{
    PanelRig<MixerProcessor> rig(Sprite(300, 300));
    rig.driver.Frame();
    const auto before = rig.Committed();
    for (const auto& at : { std::make_pair(-50.0f, -50.0f), std::make_pair(150.0f, 5.0f), std::make_pair(5.0f, 295.0f),
                            std::make_pair(1e6f, 1e6f) })
        rig.driver.Drag(PanelDriver::At(at.first, at.second), 1000, -1000);
    EXPECT_EQ(rig.Committed(), before);
}
