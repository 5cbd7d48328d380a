// The Clean Drive and Cabinet panels painted by their processors: the faces they record, the drive
// knob that moves only the drive, and the Cabinet's buttons clicked through the panel.
#include "EffectTestRig.h"

#include "modules/effects/OverdriveModule.h"
#include "modules/effects/OverdriveProcessor.h"
#include "modules/effects/convolution/ConvolverModule.h"
#include "modules/framework/VoderirFrame.h"
#include "support/PanelDriver.h"

#include <gtest/gtest.h>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace drive_cabinet_panels_test
{

using namespace effect_tests;

namespace
{
struct RatedHost : SlotHost
{
    void GetSampleRate(int& rate, int& block) override
    {
        rate = 44100;
        block = 128;
    }
};

MouseState ClickAt(const Sprite& s)
{
    MouseState m = PanelDriver::Centre(s);
    m.click = 1;
    return m;
}

void RunBlock(CabinetProcessor& cabinet)
{
    VoderirFrame frame;
    SignalBuffer audio(128);
    audio.AsStereo();
    cabinet.ProcessAudio(audio, &frame);
    audio.Clear();
}
}

TEST(DriveCabinetPanels, TheDriveKnobShowsItsDecibelsAndMovesOnlyTheDrive)
{
    RatedHost host;
    OverdriveProcessor drive(host, 14);
    PanelDriver driver(drive, Sprite(200, 300));
    driver.Frame();
    EXPECT_EQ(driver.Count("DRIVE"), 1);
    EXPECT_EQ(drive.Module().Describe(0, false).text, "4dB");
    ASSERT_TRUE(driver.HasWidget(0));

    driver.Drag(PanelDriver::Centre(driver.Widget(0)), 0, -4000);
    host.Commit(14);
    EXPECT_EQ(host.GetProcessModulations(14)[0].Value(), 1.0);
    EXPECT_FLOAT_EQ(float(host.GetProcessModulations(14)[1].Value()), 0.38f) << "the spare parameter stays";
    EXPECT_EQ(drive.Module().Describe(0, false).text, "40dB");
    driver.Drag(PanelDriver::Centre(driver.Widget(0)), 0, 6000);
    EXPECT_EQ(drive.Module().Describe(0, false).text, "0dB");
}

TEST(DriveCabinetPanels, CabinetButtonsClickedThroughThePanel)
{
    RatedHost host;
    CabinetProcessor cabinet(host, 15, LoadData {});
    cabinet.SetSampleRate(44100, 128);
    const Sprite panel(200, 300);
    PanelDriver driver(cabinet, panel);
    driver.Frame();
    const Sprite s = panel.SubSprite(Bounds { 0.05f, 0.0f, 0.9f, 1.0f });
    const Sprite band = s.SubSprite(Bounds { 0.0f, 0.43f, 1.0f, 0.2f });

    driver.Frame(ClickAt(band.SubSprite(Bounds { 0.0f, 0.0f, 0.5f, 0.5f }))); // RANDOM
    RunBlock(cabinet);
    const int64_t random = cabinet.Module().GetSeed();
    EXPECT_NE(random, ConvolverModule::kDefaultSeed);
    EXPECT_EQ(cabinet.Module().CopyResponse().getNumSamples(), 512);
    driver.Frame();
    float expected[cabinet::kSpectrumBins];
    CabinetSpectrum(cabinet.Module().CopyResponse(), expected);
    EXPECT_EQ(std::memcmp(cabinet.Module().GetCurrentSpectrum(), expected, sizeof(expected)), 0)
        << "the CURRENT display follows the new seed";

    driver.Frame(ClickAt(band.SubSprite(Bounds { 0.5f, 0.5f, 0.5f, 0.5f }))); // SET AS REFERENCE
    EXPECT_EQ(cabinet.Module().GetChosenReference(), juce::String(random));
    EXPECT_EQ(std::memcmp(cabinet.Module().GetReferenceSpectrum(), expected, sizeof(expected)), 0);

    // A click elsewhere in the band's right half does nothing.
    driver.Frame(ClickAt(band.SubSprite(Bounds { 0.5f, 0.0f, 0.5f, 0.5f })));
    RunBlock(cabinet);
    EXPECT_EQ(cabinet.Module().GetSeed(), random);
}
} // namespace drive_cabinet_panels_test
