// The real editor in a window on the X server with "Spectrum" in a chain, fed a 1000 Hz sine by
// the test's audio thread: in the screenshot (kept as an artefact) the green curve peaks on the
// bold 1000 Hz line.
#include "EditorWindowRig.h"

#include "modules/effects/SpectrumModule.h"
#include "modules/effects/SpectrumProcessor.h"

#include <cmath>

using SpectrumWindow = editor_window::WindowFixture;

namespace spectrum_window_test
{
constexpr int kSpectrumSlot = 12;

// What the panel drew last, in window pixels: the frame the curve was drawn over (the sprite
// before the point line) and the bold 1000 Hz line (the first of the wide grid lines).
struct Drawn
{
    Sprite frame, bold;
};
std::optional<Drawn> LastDrawn (StrandelInterface& itf)
{
    const juce::ScopedLock held (*itf.GetModuleAPI().GetPlayerLock());
    auto m = std::dynamic_pointer_cast<SpectrumProcessor> (itf.GetSlotProcessor (kSpectrumSlot));
    if (m == nullptr)
        return std::nullopt;
    const juce::ScopedLock panel (m->GetLock());
    const std::vector<Sprite>& list = m->GetModuleAPI().GetDrawList();
    for (size_t i = 1; i < list.size(); ++i)
        if (list[i].kind == Sprite::pointLine && list[i - 1].ww > 0.0f)
        {
            const Sprite& frame = list[i - 1];
            for (const Sprite& s : list)
                if (s.kind == Sprite::quad && std::abs (s.ww - 0.008f * frame.ww) < 0.01f && s.hh == frame.hh)
                    return Drawn { frame, s };
        }
    return std::nullopt;
}

bool Green (juce::Colour c)
{
    return c.getGreen() > 70 && c.getGreen() > 2 * c.getRed() + 20 && c.getGreen() > 2 * c.getBlue() + 20;
}

// The x of the curve's highest point inside the frame: the middle of the green pixels in the
// topmost rows that hold any. -1 when none is seen.
float PeakX (const juce::Image& shot, const Sprite& frame, int margin)
{
    const int x0 = (int) frame.xx, x1 = (int) (frame.xx + frame.ww);
    const int y0 = (int) frame.yy + margin, y1 = (int) (frame.yy + frame.hh) + margin;
    for (int y = std::max (y0, 0); y < std::min (y1, shot.getHeight()); ++y)
    {
        int count = 0;
        double sum = 0.0;
        for (int row = y; row < y + 3; ++row)
            for (int x = std::max (x0, 0); x < std::min (x1, shot.getWidth()); ++x)
                if (Green (shot.getPixelAt (x, row)))
                {
                    ++count;
                    sum += x;
                }
        if (count > 0)
            return float (sum / count);
    }
    return -1.0f;
}
}

TEST_F (SpectrumWindow, TheGreenCurvePeaksOnTheBold1000HzLine)
{
    using namespace editor_window;
    using namespace spectrum_window_test;
    StrandelInterface& itf = rig->itf;
    std::string error;
    ASSERT_EQ (itf.CreateModule (error, kSpectrumSlot, "Spectrum", LoadData(), false), "") << error;
    LayOutChain (rig->player, { 5, kSpectrumSlot });
    rig->feed.PlaySine (1000.0, 0.5f);

    auto editor = OpenEditor (rig->processor);
    auto* root = EditorRoot (*editor);
    ASSERT_NE (root, nullptr);
    ASSERT_TRUE (GLWindow::WaitFor ([&] { return LastDrawn (itf).has_value(); })) << "the spectrum panel is drawn";
    auto spectrum = std::dynamic_pointer_cast<SpectrumProcessor> (itf.GetSlotProcessor (kSpectrumSlot));
    ASSERT_NE (spectrum, nullptr);
    ASSERT_TRUE (GLWindow::WaitFor ([&] { return spectrum->Module().GetCurve (112) < 0.2f; }, 30.0))
        << "the sine reaches the analysis";

    const int width = editor->getWidth(), height = editor->getHeight();
    int margin = 0;
    float peak = -1.0f;
    Drawn drawn;
    const auto accepted = [&] (const juce::Image& image) {
        if (! ShowsTheRack (image, width))
            return false;
        const auto d = LastDrawn (itf);
        if (! d.has_value())
            return false;
        drawn = *d;
        margin = image.getHeight() - height; // the shot's spare rows lie above the frame
        peak = PeakX (image, drawn.frame, margin);
        return peak >= 0.0f;
    };
    juce::Image shot;
    juce::File shotFile;
    ASSERT_NO_FATAL_FAILURE (ShootUntil (*root, 30, accepted, shot, shotFile));
    editor->removeFromDesktop();
    editor.reset();
    ASSERT_TRUE (shot.isValid() && accepted (shot));
    KeepShot (shotFile, "spectrum.png");

    const float bold = drawn.bold.xx + 0.5f * drawn.bold.ww;
    EXPECT_NEAR (bold, drawn.frame.xx + SpectrumModule::GridPosition (1000.0f) * drawn.frame.ww, 0.5f);
    EXPECT_NEAR (peak, bold, 3.0f) << "panel " << drawn.frame.xx << " + " << drawn.frame.ww;
}
