// The real editor in a window on the X server with Clean Drive and a seeded Cabinet in a chain,
// loaded from their saved patch: the drive knob dragged with pointer events as JUCE delivers them
// moves the drive on the audio side, the CURRENT display shows the seed's spectrum, and the screenshot (kept
// as an artefact) shows the rack.
#include "EditorWindowRig.h"

#include "modules/effects/convolution/ConvolverModule.h"

using DriveCabinetWindow = editor_window::WindowFixture;

TEST_F(DriveCabinetWindow, TheDriveKnobMovesInTheWindowAndTheCabinetShowsItsSpectrum)
{
    using namespace editor_window;
    StrandelInterface& itf = rig->itf;
    VoderirPlayer& player = rig->player;

    std::string error;
    ASSERT_EQ(itf.CreateModule(error, 12, "Clean Drive", LoadData(), false), "");
    ASSERT_EQ(itf.CreateModule(error, 13, "Cabinet (1_5)", LoadData(), false), "");
    LayOutChain(player, { 5, 12, 13 });
    const juce::File patch = itf.GetPatchesFolder().getChildFile("Drive Cabinet Window.patch");
    ASSERT_NO_FATAL_FAILURE(SaveAndReload(itf, patch));

    auto editor = OpenEditor(rig->processor);
    auto* root = EditorRoot(*editor);
    ASSERT_NE(root, nullptr);
    // The drive knob is parameter 0 of the drive panel.
    ASSERT_TRUE(GLWindow::WaitFor([&] { return PanelWidget(itf, 12, 0).ww > 0.0f; })) << "the drive panel is drawn";

    const juce::Point<float> at = Centre(PanelWidget(itf, 12, 0));
    const float before = (float) player.GetProcessModulations(12)[0].Value();
    const juce::Point<float> to = at + juce::Point<float>(0.0f, -60.0f);
    PressAndDrag(*root, at, to);
    EXPECT_TRUE(GLWindow::WaitFor([&] { return (float) player.GetProcessModulations(12)[0].Value() > before; }, 30.0))
        << "the drag reaches the audio side";
    Release(*root, at, to);

    auto cabinet = std::dynamic_pointer_cast<CabinetProcessor>(itf.GetSlotProcessor(13));
    ASSERT_NE(cabinet, nullptr);
    EXPECT_EQ(cabinet->Module().GetSeed(), 5);
    float expected[cabinet::kSpectrumBins];
    CabinetSpectrum(cabinet->Module().CopyResponse(), expected);
    EXPECT_TRUE(GLWindow::WaitFor([&] {
        const juce::ScopedLock panel(cabinet->GetLock());
        return std::equal(expected, expected + cabinet::kSpectrumBins, cabinet->Module().GetCurrentSpectrum());
    })) << "the editor's frames draw the CURRENT display of seed 5";

    const int width = editor->getWidth();
    const auto drawn = [&](const juce::Image& image) { return ShowsTheRack(image, width); };
    juce::Image shot;
    juce::File shotFile;
    ASSERT_NO_FATAL_FAILURE(ShootUntil(*root, 30, drawn, shot, shotFile));
    editor->removeFromDesktop();
    editor.reset();
    patch.deleteFile();
    ASSERT_TRUE(shot.isValid() && drawn(shot));
    KeepShot(shotFile, "drive-cabinet.png");
}
