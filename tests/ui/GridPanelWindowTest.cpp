// The sequencer's panel in the real editor on the X server, from a saved patch: a click on an
// empty cell sets it, a click on the power switch reaches the audio side, and in the screenshot
// (kept as an artefact) the set cells stand out from the empty ones.
#include "EditorWindowRig.h"

#include "app/TreeTextReader.h"
#include "modules/notes/GridModuleProcessors.h"
#include "support/GridStateText.h"

namespace
{
constexpr int kSlot = 12;

// Row 7 holds 1 at steps 0 and 1, row 14 holds 2 at step 4.
std::string GridBlock()
{
    return "Module : {\n" + grid_state::Text(15, { { 0, 7, 0, 1 }, { 0, 7, 1, 1 }, { 0, 14, 4, 2 } }) + "}\n";
}

// The power switch's widget of the sequencer's panel, empty until the panel is drawn.
Sprite PowerSwitch(StrandelInterface& itf) { return editor_window::PanelWidget(itf, kSlot, SequencerModule::kSwitch); }
}

using GridPanelWindow = editor_window::WindowFixture;

TEST_F(GridPanelWindow, CellClicksAndThePowerSwitchWorkInTheWindowAndSetCellsShowInTheShot)
{
    using namespace editor_window;
    StrandelInterface& itf = rig->itf;
    VoderirPlayer& player = rig->player;

    std::string error;
    const std::string block = GridBlock();
    const auto tree = TreeTextReader::ParseText(block.c_str(), block.size());
    ASSERT_EQ(itf.CreateModule(error, kSlot, "Sequencer", LoadData { tree.get(), nullptr }, false), "") << error;
    LayOutChain(player, { 5, kSlot });
    const juce::File patch = itf.GetPatchesFolder().getChildFile("Window Grid.patch");
    ASSERT_NO_FATAL_FAILURE(SaveAndReload(itf, patch));
    auto sequencer = std::dynamic_pointer_cast<SequencerProcessor>(itf.GetSlotProcessor(kSlot));
    ASSERT_NE(sequencer, nullptr);

    auto editor = OpenEditor(rig->processor);
    auto* root = EditorRoot(*editor);
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(GLWindow::WaitFor([&] { return PowerSwitch(itf).ww > 0.0f; })) << "the sequencer's panel is drawn";

    // The panel from its switch (x 0.25, y 0.77, width 0.5, height 0.22 of the panel).
    const Sprite power = PowerSwitch(itf);
    const float w = power.ww / 0.5f, h = power.hh / 0.22f;
    const float x0 = power.xx - 0.25f * w, y0 = power.yy - 0.77f * h;
    const auto cellCentre = [&](int row, int step) {
        return juce::Point<float>(x0 + (float(step) + 0.5f) / 16.0f * w,
                                  y0 + 0.11f * h + (float(14 - row) + 0.5f) / 15.0f * 0.66f * h);
    };
    ASSERT_LE(x0 + w, float(editor->getWidth())) << "the panel lies inside the window";

    Click(*root, cellCentre(0, 8));
    EXPECT_TRUE(GLWindow::WaitFor([&] { return sequencer->Module().Cell(0, 0, 8) == 1; }, 30.0)) << "the clicked cell";
    EXPECT_EQ(sequencer->Module().Cell(0, 0, 9), 0);
    Click(*root, Centre(power));
    EXPECT_TRUE(GLWindow::WaitFor([&] { return player.GetProcessModulations(kSlot)[0].Value() > 0.5; }, 30.0))
        << "the switch reaches the audio side";
    EXPECT_FALSE(sequencer->Module().IsSwitchedOff());

    juce::Image shot;
    juce::File shotFile;
    const int height = editor->getHeight();
    const auto differs = [&](const juce::Image& image) {
        const int margin = image.getHeight() - height;
        const auto at = [&](int row, int step) {
            const auto p = cellCentre(row, step);
            return image.getPixelAt(int(p.x), int(p.y) + margin);
        };
        const juce::Colour empty = at(3, 10);
        return GLWindow::ColourDifference(at(7, 1), empty) > 60 && GLWindow::ColourDifference(at(14, 4), empty) > 60
               && GLWindow::ColourDifference(at(0, 8), empty) > 60 && GLWindow::ColourDifference(at(7, 1), at(14, 4)) > 30;
    };
    ASSERT_NO_FATAL_FAILURE(ShootUntil(*root, 30, differs, shot, shotFile));
    editor->removeFromDesktop();
    editor.reset();
    patch.deleteFile();
    ASSERT_TRUE(shot.isValid());
    KeepShot(shotFile, "grid-panel.png");
    EXPECT_TRUE(differs(shot)) << "set cells of value 1 and 2 differ from the empty ones and from each other";
}
