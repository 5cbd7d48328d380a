// The real editor in a window on the X server with the Halvard Expressor in a chain, loaded from
// its saved patch: its SUSTAIN knob dragged with pointer events as JUCE delivers them moves the
// script's value, and the screenshot (kept as an artefact) shows the rack.
#include "EditorWindowRig.h"

#include "modules/effects/halvard/HalvardExpressorModule.h"

using HalvardExpressorWindow = editor_window::WindowFixture;

TEST_F(HalvardExpressorWindow, TheSustainKnobMovesTheScriptInTheWindow)
{
    using namespace editor_window;
    StrandelInterface& itf = rig->itf;
    VoderirPlayer& player = rig->player;

    std::string error;
    ASSERT_EQ(itf.CreateModule(error, 12, "Halvard Expressor", LoadData(), false), "");
    LayOutChain(player, { 5, 12 });
    const juce::File patch = itf.GetPatchesFolder().getChildFile("Halvard Expressor Window.patch");
    ASSERT_NO_FATAL_FAILURE(SaveAndReload(itf, patch));
    auto expressor = std::dynamic_pointer_cast<HalvardExpressorProcessor>(itf.GetSlotProcessor(12));
    ASSERT_NE(expressor, nullptr);

    auto editor = OpenEditor(rig->processor);
    auto* root = EditorRoot(*editor);
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(GLWindow::WaitFor([&] { return PanelWidget(itf, 12, 0).ww > 0.0f; })) << "the panel is drawn";
    ASSERT_TRUE(GLWindow::WaitFor([&] { return PanelWidget(itf, 12, 12).ww > 0.0f; })) << "with its faders";

    const juce::Point<float> at = Centre(PanelWidget(itf, 12, 0));
    const double before = expressor->Module().GetParameterValue(HalvardExpressorScript::kSustain);
    const juce::Point<float> to = at + juce::Point<float>(0.0f, -60.0f);
    PressAndDrag(*root, at, to);
    EXPECT_TRUE(GLWindow::WaitFor(
        [&] { return expressor->Module().GetParameterValue(HalvardExpressorScript::kSustain) > before; }, 30.0))
        << "the drag reaches the script";
    Release(*root, at, to);

    const int width = editor->getWidth();
    const auto drawn = [&](const juce::Image& image) { return ShowsTheRack(image, width); };
    juce::Image shot;
    juce::File shotFile;
    ASSERT_NO_FATAL_FAILURE(ShootUntil(*root, 30, drawn, shot, shotFile));
    editor->removeFromDesktop();
    editor.reset();
    patch.deleteFile();
    ASSERT_TRUE(shot.isValid() && drawn(shot));
    KeepShot(shotFile, "halvard-expressor.png");
}
