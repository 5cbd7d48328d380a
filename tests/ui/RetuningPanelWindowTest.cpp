// The Retuning panel in the real editor on the X server, from a saved patch: degree 0's marker,
// dragged a quarter turn round the ring, moves its degree a whole step up on the audio side, and
// the screenshot (kept as an artefact) shows the ring.
#include "EditorWindowRig.h"

#include "modules/notes/RetuningProcessors.h"

namespace
{
constexpr int kSlot = 12;
}

using RetuningPanelWindow = editor_window::WindowFixture;

TEST_F(RetuningPanelWindow, AMarkerDraggedAQuarterTurnMovesItsDegreeAStepOnTheAudioSide)
{
    using namespace editor_window;
    StrandelInterface& itf = rig->itf;
    VoderirPlayer& player = rig->player;

    std::string error;
    ASSERT_EQ(itf.CreateModule(error, kSlot, "Retuning", LoadData {}, false), "") << error;
    LayOutChain(player, { 5, kSlot });
    const juce::File patch = itf.GetPatchesFolder().getChildFile("Window Retuning.patch");
    ASSERT_NO_FATAL_FAILURE(SaveAndReload(itf, patch));

    auto editor = OpenEditor(rig->processor);
    auto* root = EditorRoot(*editor);
    ASSERT_NE(root, nullptr);
    // A degree's marker is the widget of the parameter of that number.
    ASSERT_TRUE(GLWindow::WaitFor([&] { return PanelWidget(itf, kSlot, 0).ww > 0.0f; })) << "the ring is drawn";

    // Degree 0 sits at the top of the ring; the ring's area follows from its marker's size.
    const Sprite marker = PanelWidget(itf, kSlot, 0);
    const float areaW = marker.ww / 0.15f, areaH = marker.hh / 0.15f;
    const juce::Point<float> at = Centre(marker);
    const juce::Point<float> to(at.x + 0.5f * areaW, at.y + 0.5f * areaH);
    ASSERT_LE(to.x, float(editor->getWidth()));
    PressAndDrag(*root, at, to);
    EXPECT_TRUE(GLWindow::WaitFor([&] { return player.GetProcessModulations(kSlot)[0].Value() > 0.95; }, 30.0))
        << "the drag reaches the audio side";
    Release(*root, at, to);
    EXPECT_EQ(player.GetProcessModulations(kSlot)[0].high, 1.0f) << "still on: far from the centre";

    juce::Image shot;
    juce::File shotFile;
    const auto drawn = [&](const juce::Image& image) { return ShowsTheRack(image, image.getWidth()); };
    ASSERT_NO_FATAL_FAILURE(ShootUntil(*root, 30, drawn, shot, shotFile));
    editor->removeFromDesktop();
    editor.reset();
    patch.deleteFile();
    ASSERT_TRUE(shot.isValid());
    KeepShot(shotFile, "retuning-panel.png");
    EXPECT_TRUE(drawn(shot));
}
