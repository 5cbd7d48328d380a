// The real editor in a window on the X server with Halvard AMP in the split-input slot and
// Harmonics, Bow MOD and Whammy in a chain, loaded from their saved patch: a Harmonics fader
// dragged up raises its harmonic's gain in the tone record the player gathers, the Whammy knob
// dragged down lowers the pitch factor, and the screenshot (kept as an artefact) shows the rack.
#include "EditorWindowRig.h"

#include "modules/effects/halvard/HalvardAmpProcessor.h"

using HalvardAmpLineWindow = editor_window::WindowFixture;

TEST_F(HalvardAmpLineWindow, FadersAndTheWhammyKnobSteerTheToneRecord)
{
    using namespace editor_window;
    StrandelInterface& itf = rig->itf;
    VoderirPlayer& player = rig->player;

    std::string error;
    ASSERT_EQ(itf.CreateModule(error, 3, "Halvard AMP", LoadData(), false), "");
    ASSERT_EQ(itf.CreateModule(error, 13, "Harmonics", LoadData(), false), "");
    ASSERT_EQ(itf.CreateModule(error, 14, "Whammy", LoadData(), false), "");
    ASSERT_EQ(itf.CreateModule(error, 15, "Bow MOD", LoadData(), false), "");
    LayOutChain(player, { 5, 13, 14, 15 });
    const juce::File patch = itf.GetPatchesFolder().getChildFile("Halvard Amp Line Window.patch");
    ASSERT_NO_FATAL_FAILURE(SaveAndReload(itf, patch));
    ASSERT_NE(std::dynamic_pointer_cast<HalvardAmpProcessor>(itf.GetSlotProcessor(3)), nullptr);

    const auto tone = [&] { return player.GetFrame().toneSettings; };
    ASSERT_TRUE(GLWindow::WaitFor([&] { return std::abs(tone().harmonicGains[2] - 1.1901f) < 1e-3f; }))
        << "the player gathers the reloaded defaults";
    EXPECT_FLOAT_EQ(tone().roamA, 1350.0f);

    auto editor = OpenEditor(rig->processor);
    auto* root = EditorRoot(*editor);
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(GLWindow::WaitFor([&] { return PanelWidget(itf, 13, 1).ww > 0.0f && PanelWidget(itf, 14, 1).ww > 0.0f; }))
        << "the Harmonics and Whammy panels are drawn";

    const juce::Point<float> knob = Centre(PanelWidget(itf, 14, 1));
    PressAndDrag(*root, knob, knob + juce::Point<float>(0.0f, 15.0f));
    EXPECT_TRUE(GLWindow::WaitFor([&] { return tone().pitchRatio < 0.99f; }, 30.0)) << "the pitch goes down";
    Release(*root, knob, knob + juce::Point<float>(0.0f, 15.0f));
    GLWindow::WaitFor([] { return false; }, 1.0); // frames see the release before the next press

    // The first fader: a press at the middle of its column, a drag upwards.
    const juce::Point<float> fader = Centre(PanelWidget(itf, 13, 1));
    PressAndDrag(*root, fader, fader + juce::Point<float>(0.0f, -30.0f));
    EXPECT_TRUE(GLWindow::WaitFor([&] { return tone().harmonicGains[2] > 1.25f; }, 30.0))
        << "the drag reaches the tone record";
    Release(*root, fader, fader + juce::Point<float>(0.0f, -30.0f));
    EXPECT_NEAR(tone().harmonicGains[3], 1.1901f, 1e-3f) << "the other harmonics keep theirs";

    const int width = editor->getWidth();
    const auto drawn = [&](const juce::Image& image) { return ShowsTheRack(image, width); };
    juce::Image shot;
    juce::File shotFile;
    ASSERT_NO_FATAL_FAILURE(ShootUntil(*root, 30, drawn, shot, shotFile));
    editor->removeFromDesktop();
    editor.reset();
    patch.deleteFile();
    ASSERT_TRUE(shot.isValid() && drawn(shot));
    KeepShot(shotFile, "halvard-amp-line.png");
}
