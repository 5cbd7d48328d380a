// The Delay, Flanger and Chorus panels painted by their processors: the captions and value texts
// they record, the dry/wet knob as the one widget a cable can take, its glow, and knob drags that
// reach the effect's settings at once.
#include "EffectTestRig.h"

#include "dsp/FixedCombLine.h"
#include "modules/effects/atk/ATKChorusModule.h"
#include "modules/effects/atk/ATKDelayModule.h"
#include "modules/effects/atk/ATKMonoChorus.h"
#include "modules/effects/atk/ChorusProcessor.h"
#include "modules/effects/atk/DelayProcessor.h"
#include "modules/effects/atk/FlangerProcessor.h"
#include "modules/effects/atk/MDAFlangerModule.h"
#include "modules/framework/VoderirFrame.h"
#include "support/PanelDriver.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace effect_tests;

namespace
{
constexpr int kSlot = 9;
const Sprite kPanel(200, 300);

// The bounds are fractions of the panel, so the returned mouse state sits in the middle of that
// knob's area.
MouseState KnobAt(Bounds b)
{
    return PanelDriver::Centre(kPanel.SubSprite(b));
}

// The meter the panel drew the parameter's texture with (-1 when it drew none).
float MeterOf(PanelDriver& driver, ATKEffect& effect, int parameter)
{
    // The null check matters because a sprite without a texture would otherwise match a parameter
    // without one.
    const Texture* tex = effect.GetParameterTexture(parameter);
    for (const Sprite& s : driver.API().GetDrawList())
        if (tex != nullptr && s.texture == tex)
            return s.meter;
    // A value below zero keeps "not drawn" apart from a face drawn with a meter of 0, which the
    // tests also expect.
    return -1.0f;
}

// Parameter 2 is the dry/wet knob in all three effects, which lets one check serve them all.
void ExpectOnlyDryWetTakesCables(PanelDriver& driver, int parameters)
{
    EXPECT_TRUE(driver.HasWidget(2));
    for (int i = 0; i < parameters; ++i)
    {
        if (i != 2)
        {
            EXPECT_FALSE(driver.HasWidget(i)) << i;
        }
    }
}

// Runs one silent stereo block. The tests read value texts straight after a drag, but look at the
// delay lines, the sweep coefficients and the chorus voice only after a block has run.
void RunBlock(ModuleHostProcessor& processor)
{
    VoderirFrame frame;
    SignalBuffer audio(128);
    audio.AsStereo();
    processor.ProcessAudio(audio, &frame);
    audio.Clear();
}
}

TEST(ATKEffectPanels, DelayShowsItsFourKnobsAndItsTimeKnobSetsTheLines)
{
    SlotHost host;
    DelayProcessor delay(host, kSlot, LoadData {});
    delay.SetSampleRate(44100, 128);
    PanelDriver driver(delay, kPanel);
    // The captions and sprites counted below come from a painted frame, so one has to run first.
    driver.Frame();
    for (const char* caption : { "DELAY TIME", "FEEDBACK", "DRY / WET", "SLAPBACK" })
        EXPECT_EQ(driver.Count(caption), 1) << caption;
    EXPECT_EQ(delay.Module().Describe(0, false).text, "500MS");
    ExpectOnlyDryWetTakesCables(driver, 4);
    EXPECT_EQ(MeterOf(driver, delay.Module(), ATKDelayModule::kDryWet), 1.0f) << "the dry/wet face glows with its value";
    EXPECT_EQ(MeterOf(driver, delay.Module(), ATKDelayModule::kFeedback), 0.0f);

    // A drag of 4000 is far longer than the knob's travel, so it ends at the stop whatever the
    // starting value.
    driver.Drag(KnobAt({ 0.2f, 0.38f, 0.6f, 0.28f }), 0, -4000);
    EXPECT_EQ(delay.Module().Describe(0, false).text, "1.0SEC");
    RunBlock(delay);
    // One second at 44100 Hz is 44100 samples.
    EXPECT_EQ(delay.Module().GetLine(0)->GetDelay(), 44100);
    driver.Drag(KnobAt({ 0.2f, 0.38f, 0.6f, 0.28f }), 0, 6000);
    EXPECT_EQ(delay.Module().Describe(0, false).text, "50MS");
    // The downward drag stops at 0.05 and not at 0, so the stored value agrees with the shown
    // 50MS. At 44100 Hz that is 2205 samples.
    EXPECT_FLOAT_EQ(float(host.GetRenderModulations(kSlot)[0].Value()), 0.05f) << "the knob rests at 50 ms";
    RunBlock(delay);
    EXPECT_EQ(delay.Module().GetLine(1)->GetDelay(), 2205);

    driver.Drag(KnobAt({ 0.025f, 0.11f, 0.45f, 0.22f }), 0, -4000); // FEEDBACK to the top
    EXPECT_FLOAT_EQ(float(host.GetRenderModulations(kSlot)[1].Value()), 0.999f);
    RunBlock(delay);
    // The knob's top is 0.999 but the line's feedback is 0.9, so the knob value and the feedback
    // are not interchangeable there.
    EXPECT_FLOAT_EQ(delay.Module().GetLine(0)->GetFeedback(), 0.9f);
}

TEST(ATKEffectPanels, FlangerShowsRateDepthAndMixAndItsKnobsMoveTheSweep)
{
    SlotHost host;
    FlangerProcessor flanger(host, kSlot);
    flanger.SetSampleRate(44100, 128);
    PanelDriver driver(flanger, kPanel);
    driver.Frame();
    for (const char* caption : { "RATE", "DEPTH", "DRY / WET" })
        EXPECT_EQ(driver.Count(caption), 1) << caption;
    // The knobs start at the settings they drive: rate 0.3 / 0.6, depth 0.25 / 0.5, mix 0.47.
    EXPECT_FLOAT_EQ(float(host.GetRenderModulations(kSlot)[0].Value()), 0.5f);
    // Both knobs sit at half travel because they cover only part of the setting's range; the mix
    // below is shown as it is.
    EXPECT_FLOAT_EQ(float(host.GetRenderModulations(kSlot)[1].Value()), 0.5f);
    EXPECT_FLOAT_EQ(MeterOf(driver, flanger.Module(), MDAFlangerModule::kMix), 0.47f);
    EXPECT_EQ(flanger.Module().Describe(0, false).text, "0.08 Hz");
    EXPECT_EQ(flanger.Module().Describe(1, false).text, "2.8ms");
    ExpectOnlyDryWetTakesCables(driver, 3);

    driver.Drag(KnobAt({ 0.2f, 0.38f, 0.6f, 0.28f }), 0, -4000);
    EXPECT_EQ(flanger.Module().Describe(0, false).text, "0.63 Hz");
    driver.Drag(KnobAt({ 0.2f, 0.11f, 0.6f, 0.28f }), 0, -4000);
    // The top depth is 500 samples, which at 44100 Hz is 11.3 ms; the coefficient check below
    // expects the same 500.
    EXPECT_EQ(flanger.Module().Describe(1, false).text, "11.3ms");
    driver.Drag(KnobAt({ 0.2f, 0.71f, 0.6f, 0.28f }), 0, 6000);
    RunBlock(flanger);
    const FlangerCoefficients& c = flanger.Module().GetCoefficients();
    // The sweep step is twice the rate over the sample rate. The rate is 10 to the power -0.2,
    // about 0.631 Hz, shown above as 0.63 Hz.
    EXPECT_FLOAT_EQ(c.rat, 2.0f * std::pow(10.0f, -0.2f) / 44100.0f);
    EXPECT_FLOAT_EQ(c.dep, 500.0f);
    EXPECT_EQ(c.wet, 0.0f);
}

TEST(ATKEffectPanels, ChorusShowsItsTextsAndItsKnobsReachTheVoices)
{
    SlotHost host;
    ChorusProcessor chorus(host, kSlot);
    chorus.SetSampleRate(44100, 128);
    PanelDriver driver(chorus, kPanel);
    driver.Frame();
    for (const char* caption : { "DEPTH", "RATE", "DRY / WET" })
        EXPECT_EQ(driver.Count(caption), 1) << caption;
    // The modulation slots must already hold the effect's own settings, or the panel would show
    // something other than what is heard.
    EXPECT_FLOAT_EQ(float(host.GetRenderModulations(kSlot)[0].Value()), 0.5f) << "the knobs start at the settings";
    EXPECT_FLOAT_EQ(float(host.GetRenderModulations(kSlot)[1].Value()), 0.2f);
    EXPECT_FLOAT_EQ(MeterOf(driver, chorus.Module(), ATKChorusModule::kMix), 0.75f);
    ExpectOnlyDryWetTakesCables(driver, 3);

    driver.Drag(KnobAt({ 0.2f, 0.38f, 0.6f, 0.28f }), 0, -4000);
    EXPECT_EQ(chorus.Module().Describe(0, false).text, "20ms");
    driver.Drag(KnobAt({ 0.2f, 0.71f, 0.6f, 0.28f }), 0, 6000);
    // Read before any block runs: the drag itself changes the mix.
    EXPECT_EQ(chorus.Module().GetMix(), 0.0f);
    EXPECT_EQ(MeterOf(driver, chorus.Module(), ATKChorusModule::kMix), 0.0f);
    RunBlock(chorus);
    // The right voice is centred at 1.2817 times the 20 ms depth, which is 25.634 ms or about
    // 1130.5 samples.
    EXPECT_FLOAT_EQ(chorus.Module().GetVoice(ATKChorusModule::kRight)->GetCentre(), 44100.0f * (1.2817f * 20.0f) / 1000.0f);
}
