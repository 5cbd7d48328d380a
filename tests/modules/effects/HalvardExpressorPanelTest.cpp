// The Expressor's panel painted by its processor: the knob captions and value texts, the header's
// harmonic captions, the eight faders without captions, a knob and a fader dragged into the
// script, and the panel's width.
#include "EffectTestRig.h"

#include "modules/effects/halvard/HalvardExpressorModule.h"
#include "render/SecretTexture.h"
#include "support/PanelDriver.h"

#include <gtest/gtest.h>

namespace halvard_expressor_panel_test
{
constexpr int kSlot = 14;

// Looks for a draw record that starts with "Text ". A null texture or one of another type also
// gives false, so callers pair this with IsDrawn to tell a face without text from no face at all.
bool HasText(const Texture* tex)
{
    const auto* t = dynamic_cast<const SecretTexture*>(tex);
    if (t == nullptr)
        return false;
    for (const std::string& line : draw_record_dump::Lines(t->colourList))
        if (line.rfind("Text ", 0) == 0)
            return true;
    return false;
}

bool IsDrawn(const Texture* tex)
{
    const auto* t = dynamic_cast<const SecretTexture*>(tex);
    return t != nullptr && !draw_record_dump::Lines(t->colourList).empty();
}

TEST(HalvardExpressorPanel, KnobsFadersAndHeaderCaptions)
{
    effect_tests::SlotHost host;
    HalvardExpressorProcessor expressor(host, kSlot, LoadData {});
    expressor.SetSampleRate(44100, 128);
    EXPECT_EQ(expressor.GetCategory(), 1);
    EXPECT_EQ(expressor.Module().Apperance().width, 4.0f);
    EXPECT_EQ(expressor.GetName(), "Halvard Expressor");

    PanelDriver driver(expressor, Sprite(400, 300));
    // Paints once so that there are captions to count.
    driver.Frame();
    for (const char* caption : { "SUSTAIN", "ATTACK", "DYNAMICS", "EDGE", "PLUCKTONE", "SUBS", "NOISEGATE",
                                 "H1", "H8", "Root", "Third", "b7th" })
        EXPECT_EQ(driver.Count(caption), 1) << caption << " among " << ::testing::PrintToString(driver.Texts());
    // Harmonics 1 to 8 read Root, Oct, Fifth, Oct, Third, Fifth, b7th, Oct, hence three octaves
    // and two fifths.
    EXPECT_EQ(driver.Count("Oct"), 3);
    EXPECT_EQ(driver.Count("Fifth"), 2);
    for (int i = 5; i <= 12; ++i)
    {
        const Texture* fader = expressor.Module().GetParameterTexture(i);
        EXPECT_TRUE(IsDrawn(fader)) << i;
        EXPECT_FALSE(HasText(fader)) << "a fader face, no knob caption: " << i;
    }

    std::vector<int> widgets;
    for (const WidgetRecord& w : driver.API().GetWidgets())
        widgets.push_back(w.parameter);
    // The order matters as well as the set: the seven knobs come first, then the eight faders 5 to
    // 12.
    EXPECT_EQ(widgets, (std::vector<int> { 0, 1, 2, 3, 4, 13, 14, 5, 6, 7, 8, 9, 10, 11, 12 }));

    // A drag far beyond the knob's travel must stop at 1.0.
    driver.Drag(PanelDriver::Centre(driver.Widget(0)), 0, -5000);
    EXPECT_EQ(expressor.Module().GetParameterValue(0), 1.0);
    EXPECT_EQ(expressor.Module().Describe(0).text, "100% LONGER");
    // This fader starts at its maximum of 1.0, so only a downward drag can show movement. It is
    // grabbed a tenth of the way down its face.
    const Sprite fader = driver.Widget(9);
    driver.Drag(PanelDriver::At(fader.xx + fader.ww / 2.0f, fader.yy + 0.1f * fader.hh), 0, 5000);
    EXPECT_LT(expressor.Module().GetParameterValue(9), 1.0) << "the fader moved the script's gain";
    // The remaining thirteen parameters must still hold their defaults, which shows that neither
    // drag reached a neighbour.
    for (int i = 0; i < 15; ++i)
        if (i != 0 && i != 9)
            EXPECT_EQ(expressor.Module().GetParameterValue(i), i == 3 ? 0.0 : (i >= 5 && i <= 12) || i == 4 ? 1.0 : 0.5) << i;
}
}
