// The SFZ sampler's panel in the real editor on the X server, with an instrument group loaded: its
// five knobs are placed and each captioned face shows its caption's ink in the screenshot (kept as
// an artefact).
#include "EditorWindowRig.h"
#include "modules/samplers/SFZSamplerRig.h"

namespace
{
    constexpr int kSamplerSlot = 12;
}

// The instrument's folder is written before the processor starts and outlives it.
class SFZSamplerWindow : public editor_window::WindowFixture
{
protected:
    void BeforeStart() override { kit.emplace(); }
    std::optional<sfz_tests::KitFolder> kit;
};

TEST_F (SFZSamplerWindow, ThePanelShowsItsCaptionedKnobs)
{
    using namespace editor_window;
    StrandelInterface& itf = rig->itf;
    std::string error;
    ASSERT_EQ (itf.CreateModule (error, kSamplerSlot, kit->kit + "/Soft", LoadData(), false), "");
    LayOutChain (rig->player, { 5, kSamplerSlot });

    auto editor = OpenEditor (rig->processor);
    auto* root = EditorRoot (*editor);
    ASSERT_NE (root, nullptr);
    const int knobs[] = { 2, 3, 4, 5, 9 };
    ASSERT_TRUE (GLWindow::WaitFor ([&] {
        const auto w = PanelWidgets (itf, kSamplerSlot);
        for (int p : knobs)
            if (w.count (p) == 0 || w.at (p).ww <= 0.0f)
                return false;
        return true;
    })) << "the sampler panel is drawn";

    juce::Image shot;
    juce::File shotFile;
    const int width = editor->getWidth(), height = editor->getHeight();
    const auto drawn = [&] (const juce::Image& image) { return ShowsTheRack (image, width); };
    ASSERT_NO_FATAL_FAILURE (ShootUntil (*root, 30, drawn, shot, shotFile));
    const auto widgets = PanelWidgets (itf, kSamplerSlot);
    editor->removeFromDesktop();
    editor.reset();
    ASSERT_TRUE (shot.isValid() && drawn (shot));
    KeepShot (shotFile, "sfz-sampler-panel.png");

    // Each knob's caption ("STRIKE", "PRESSURE", "BRIGHTNESS", "GLIDE", "GAIN") runs across the
    // bottom quarter of its face: that band holds pixels far from its darkest one.
    const int margin = shot.getHeight() - height;
    int checked = 0;
    for (int p : knobs)
    {
        const std::optional<int> spread = CaptionInkSpread (shot, widgets.at (p), margin, width);
        if (! spread)
            continue;
        EXPECT_GT (*spread, 150) << "parameter " << p;
        ++checked;
    }
    EXPECT_EQ (checked, 5) << "the knobs inside the window";
}
