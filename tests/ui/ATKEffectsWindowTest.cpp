// The real editor in a window on the X server with the Delay, Flanger and Chorus in a chain, loaded
// from their saved patch: the Delay's dry/wet knob dragged with pointer events as JUCE delivers them
// moves the mix on the audio side, and the screenshot (kept as an artefact) shows the rack.
#include "EditorWindowRig.h"

using ATKEffectsWindow = editor_window::WindowFixture;

TEST_F(ATKEffectsWindow, TheDelaysDryWetKnobMovesInTheWindowBesideFlangerAndChorus)
{
    using namespace editor_window;
    StrandelInterface& itf = rig->itf;
    VoderirPlayer& player = rig->player;

    std::string error;
    ASSERT_EQ(itf.CreateModule(error, 12, "Delay", LoadData(), false), "");
    ASSERT_EQ(itf.CreateModule(error, 13, "Flanger", LoadData(), false), "");
    ASSERT_EQ(itf.CreateModule(error, 14, "Chorus", LoadData(), false), "");
    LayOutChain(player, { 5, 12, 13, 14 });
    const juce::File patch = itf.GetPatchesFolder().getChildFile("Echo Window.patch");
    ASSERT_NO_FATAL_FAILURE(SaveAndReload(itf, patch));

    auto editor = OpenEditor(rig->processor);
    auto* root = EditorRoot(*editor);
    ASSERT_NE(root, nullptr);
    // The dry/wet knob is parameter 2 of the Delay's panel.
    ASSERT_TRUE(GLWindow::WaitFor([&] { return PanelWidget(itf, 12, 2).ww > 0.0f; })) << "the Delay panel is drawn";

    const juce::Point<float> at = Centre(PanelWidget(itf, 12, 2));
    const float before = (float) player.GetProcessModulations(12)[2].Value();
    EXPECT_EQ(before, 1.0f) << "fully wet";
    const juce::Point<float> to = at + juce::Point<float>(0.0f, 60.0f);
    PressAndDrag(*root, at, to);
    EXPECT_TRUE(GLWindow::WaitFor([&] { return (float) player.GetProcessModulations(12)[2].Value() < before; }, 30.0))
        << "the drag reaches the audio side";
    Release(*root, at, to);

    for (int slot : { 12, 13, 14 })
        EXPECT_NE(std::dynamic_pointer_cast<ModuleHostProcessor>(itf.GetSlotProcessor(slot)), nullptr) << slot;

    const int width = editor->getWidth();
    const auto drawn = [&](const juce::Image& image) { return ShowsTheRack(image, width); };
    juce::Image shot;
    juce::File shotFile;
    ASSERT_NO_FATAL_FAILURE(ShootUntil(*root, 30, drawn, shot, shotFile));
    editor->removeFromDesktop();
    editor.reset();
    patch.deleteFile();
    ASSERT_TRUE(shot.isValid() && drawn(shot));
    KeepShot(shotFile, "echo-effects.png");
}
