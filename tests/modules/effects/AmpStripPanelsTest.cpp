// The Tube Amp and DoridArav panels as the rack page paints them: their captions, the strip's
// response line, and knob drags that reach the tone stacks and the strip's processor.
#include "EffectTestRig.h"

#include "modules/effects/DoridAravModule.h"
#include "modules/effects/atk/PreAmpModule.h"
#include "modules/effects/atk/TubeAmpProcessor.h"
#include "support/PanelDriver.h"

#include <gtest/gtest.h>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace amp_strip_panels_test
{

using namespace effect_tests;

namespace
{
constexpr int kSlot = 9;

struct RatedSlotHost : SlotHost
{
    void GetSampleRate(int& rate, int& block) override
    {
        rate = 44100;
        block = 128;
    }
};

}

TEST(AmpStripPanels, TheTubeAmpsKnobsTakeNoCablesAndTheToneKnobsReachThePipelines)
{
    RatedSlotHost host;
    TubeAmpProcessor processor(host, kSlot, LoadData {});
    processor.SetSampleRate(44100, 128);
    const Sprite panel(200, 300);
    PanelDriver driver(processor, panel);
    driver.Frame();
    for (const char* caption : { "DRIVE", "BASS", "MID", "TREBLE" })
        EXPECT_EQ(driver.Count(caption), 1) << caption;
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(driver.HasWidget(i)) << i;

    driver.Drag(PanelDriver::Centre(panel.SubSprite(Bounds { 0.025f, 0.55f, 0.45f, 0.22f })), -4000, 0);
    driver.Drag(PanelDriver::Centre(panel.SubSprite(Bounds { 0.2f, 0.25f, 0.6f, 0.28f })), 4000, 0);
    ModulationDesc* edit = host.GetRenderModulations(kSlot);
    EXPECT_EQ(edit[PreAmpModule::kBass].Value(), 0.0);
    EXPECT_EQ(edit[PreAmpModule::kDrive].Value(), 1.0);
    EXPECT_EQ(edit[PreAmpModule::kTreble].Value(), 0.5);
    // The next block applies the bass to both tone stacks.
    SignalBuffer audio(128);
    audio.AsMono();
    VoderirFrame frame;
    processor.Module().ProcessAudio(audio, &frame);
    audio.Clear();
    EXPECT_EQ(processor.Module().GetPipelines()->left.Tone().Low(), 0.0);
    EXPECT_EQ(processor.Module().GetPipelines()->right.Tone().Low(), 0.0);
}

TEST(AmpStripPanels, TheStripShowsItsCaptionsAndResponseAndItsKnobsSetTheProcessor)
{
    RatedSlotHost host;
    DoridAravProcessor processor(host, kSlot, LoadData {});
    const Sprite panel(300, 300);
    {
        PanelDriver bare(processor, panel);
        bare.Frame();
        EXPECT_EQ(processor.Module().Curve()[0], 1.0f) << "no processor yet: the base panel only";
    }
    processor.SetSampleRate(44100, 128);
    PanelDriver driver(processor, panel);
    driver.Frame();
    for (const char* caption : { "GAIN", "NOISEGATE", "LOW", "AMOUNT", "MID", "HIGH", "OVERDRIVE" })
        EXPECT_GE(driver.Count(caption), 1) << caption;
    EXPECT_LT(processor.Module().Curve()[0], 1.0f) << "the response, computed at the first frame";

    DoridArav::DoridAravModule& module = processor.Module();
    const float marker = module.BassCutMarker();
    // LOW is the first of the four cells of the equaliser row.
    driver.Drag(PanelDriver::Centre(panel.SubSprite(Bounds { 0.0f, 0.44f, 0.25f, 0.22f })), 4000, 0);
    EXPECT_EQ(host.GetRenderModulations(kSlot)[DoridArav::DoridAravModule::kLow].Value(), 1.0);
    EXPECT_EQ(module.GetProcessor()->Parameter(DoridArav::GainProcessor::kBassCut).getValue(), 1.0f);
    EXPECT_FLOAT_EQ(module.BassCutMarker(), (70.0f - 20.0f) / 120.0f);
    EXPECT_NE(module.BassCutMarker(), marker);
    // OVERDRIVE is the last of the second row's three.
    driver.Drag(PanelDriver::Centre(panel.SubSprite(Bounds { 0.02f + 0.64f, 0.77f, 0.32f, 0.22f })), 4000, 0);
    EXPECT_EQ(module.GetProcessor()->Parameter(DoridArav::GainProcessor::kGain).getValue(), 1.0f);
}
} // namespace amp_strip_panels_test
