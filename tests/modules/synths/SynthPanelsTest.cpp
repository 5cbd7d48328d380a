// The FM and subtractive synth panels painted by their processors: captions, boxes and reels
// recorded; every knob and slider moves its own parameter only, within 0..1; a click on a reel
// picks the next item, which reaches the edit table and, committed, the audio side.
#include "modules/effects/EffectTestRig.h"
#include "modules/synths/DX10Processor.h"
#include "modules/synths/DX10SynthModule.h"
#include "modules/synths/JX10Processor.h"
#include "modules/synths/JX10SynthModule.h"
#include "support/PanelDriver.h"

#include <gtest/gtest.h>

#include <cctype>

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace synth_panels_test
{

using namespace effect_tests;

namespace
{
constexpr int kSlot = 12;

template <typename Processor>
struct SynthPanel
{
    explicit SynthPanel(Sprite panelSprite) : panel(panelSprite), driver(*processor, panelSprite)
    {
        host.Commit(kSlot);
        driver.Frame();
    }
    auto& Module() { return processor->Module(); }
    std::vector<float> Committed()
    {
        host.Commit(kSlot);
        std::vector<float> v;
        for (int i = 0; i < 24; ++i)
            v.push_back(float(host.GetProcessModulations(kSlot)[i].Value()));
        return v;
    }
    // Drags every registered control to the far end it is not at, and checks that only its own
    // parameter moved, to exactly that end.
    void DragEveryControl(const std::vector<int>& expected)
    {
        std::vector<int> parameters;
        for (const WidgetRecord& w : driver.API().GetWidgets())
            parameters.push_back(w.parameter);
        EXPECT_EQ(parameters, expected);
        for (int p : parameters)
        {
            const auto before = Committed();
            const bool up = before[size_t(p)] < 0.5f;
            driver.Drag(PanelDriver::Centre(driver.Widget(p)), 0, up ? -5000 : 5000);
            const auto after = Committed();
            for (int i = 0; i < 24; ++i)
                if (i != p)
                {
                    EXPECT_EQ(after[size_t(i)], before[size_t(i)]) << "dragging " << p << " moved " << i;
                }
            EXPECT_EQ(after[size_t(p)], up ? 1.0f : 0.0f) << p;
        }
    }
    // A click on a reel in bounds of the panel.
    void ClickReel(const Bounds& b)
    {
        MouseState click = PanelDriver::Centre(panel.SubSprite(b));
        click.click = 1;
        driver.Frame(click);
        for (int i = 0; i < 3; ++i)
            driver.Frame();
    }

    SlotHost host;
    std::unique_ptr<Processor> processor = std::make_unique<Processor>(host, kSlot, LoadData {});
    Sprite panel;
    PanelDriver driver;
};

std::string Upper(std::string s)
{
    for (char& c : s)
        c = char(std::toupper((unsigned char) c));
    return s;
}
}

TEST(SynthPanels, TheFMPanelShowsItsCaptionsAndEveryKnobAndTheProgramReelWork)
{
    SynthPanel<DX10Processor> dx(Sprite(500, 300));
    for (int i = 0; i < DX10::numParameters; ++i)
        EXPECT_EQ(dx.driver.Count(Upper(DX10::ParameterName(i))), 1) << i;
    EXPECT_EQ(dx.driver.Count(dx.Module().GetProgramSelector().GetItemText(0)), 1) << "the reel shows the preset";

    std::vector<int> all;
    for (int i = 0; i < DX10::numParameters; ++i)
        all.push_back(i);
    dx.DragEveryControl(all);

    dx.ClickReel(Bounds { 0.05f, 0.02f, 0.9f, 0.1f });
    EXPECT_EQ(dx.Module().GetCurrentPreset(), 1);
    const auto committed = dx.Committed();
    for (int i = 0; i < DX10::numParameters; ++i)
        EXPECT_FLOAT_EQ(committed[size_t(i)], std::clamp(dx.Module().GetPreset(1).values[i], 0.0f, 1.0f)) << i;
    EXPECT_EQ(dx.driver.Count(dx.Module().GetProgramSelector().GetItemText(1)), 1);
}

TEST(SynthPanels, TheSubtractivePanelShowsItsGroupsAndEveryKnobSliderAndBothReelsWork)
{
    SynthPanel<JX10Processor> jx(Sprite(600, 200));
    for (const char* group : { "OSCILLATORS", "FILTER", "AMP" })
        EXPECT_EQ(jx.driver.Count(group), 1) << group;
    for (const char* letter : { "A", "D", "S", "R" })
        EXPECT_EQ(jx.driver.Count(letter), 2) << letter << " under both envelopes";
    EXPECT_EQ(jx.driver.Count("VCF FREQ"), 1);
    EXPECT_EQ(jx.driver.Count(Upper(JX10::ParameterName(JX10SynthModule::kGlide))), 0) << "the reel shows it";
    EXPECT_EQ(jx.driver.Count(jx.Module().GetProgramSelector().GetItemText(0)), 1);
    EXPECT_EQ(jx.driver.Count(jx.Module().GetGlideSelector().GetItemText(jx.Module().GetGlideSelector().GetSelected())),
              1)
        << "the glide reel in its own place";

    jx.DragEveryControl({ 0, 1, 2, 21, 6, 7, 8, 9, 19, 10, 4, 5, 22, 23, 20, 11, 12, 13, 14, 15, 16, 17, 18 });

    const int mode = jx.Module().GetGlideSelector().GetSelected();
    const Bounds glideCell { 0.02f, 0.35f + 0.16f * 2.0f + 0.04f, 0.17f, 0.07f };
    jx.ClickReel(glideCell);
    EXPECT_EQ(jx.Module().GetGlideSelector().GetSelected(), (mode + 1) % 8);
    EXPECT_EQ(jx.Module().GetCurrentPreset(), 0) << "the glide reel is not the program reel";

    jx.ClickReel(Bounds { 0.02f, 0.02f, 0.55f, 0.1f });
    EXPECT_EQ(jx.Module().GetCurrentPreset(), 1);
    EXPECT_FLOAT_EQ(jx.Committed()[6], std::clamp(jx.Module().GetPreset(1).values[6], 0.0f, 1.0f));
}
} // namespace synth_panels_test
