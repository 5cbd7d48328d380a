// MIDI Output's panel in the real editor on the X server: the expression knobs and the knob bound
// to controller 7 register for cables, and the screenshot (kept as an artefact) shows the bound
// knob's "CC 7" caption in ink on its face.
#include "EditorWindowRig.h"

#include "modules/midi/MIDIOutputModule.h"
#include "modules/midi/MIDIOutputProcessor.h"

namespace midi_output_panel_window_test
{
constexpr int kSlot = 12;
}
using namespace midi_output_panel_window_test;

using MidiOutputPanelWindow = editor_window::WindowFixture;

TEST_F(MidiOutputPanelWindow, TheBoundKnobShowsItsControllerCaptionInTheShot)
{
    using namespace editor_window;
    StrandelInterface& itf = rig->itf;
    std::string error;
    ASSERT_EQ(itf.CreateModule(error, kSlot, "MIDI Output", LoadData {}, false), "") << error;
    LayOutChain(rig->player, { 5, kSlot });
    auto output = std::dynamic_pointer_cast<MIDIOutputProcessor>(itf.GetSlotProcessor(kSlot));
    ASSERT_NE(output, nullptr);
    {
        const juce::ScopedLock held(output->GetLock());
        output->Module().AssignCC(0, 7);
    }

    auto editor = OpenEditor(rig->processor);
    auto* root = EditorRoot(*editor);
    ASSERT_NE(root, nullptr);
    const auto Knob = [&](int parameter) { return PanelWidget(itf, kSlot, parameter); };
    ASSERT_TRUE(GLWindow::WaitFor([&] { return Knob(10).ww > 0.0f && Knob(2).ww > 0.0f; }))
        << "the bound knob and the expression knobs are drawn";
    EXPECT_EQ(Knob(11).ww, 0.0f) << "an empty slot shows its placeholder, not a knob";

    const Sprite knob = Knob(10);
    const int height = editor->getHeight(), width = editor->getWidth();
    const auto inked = [&](const juce::Image& image) {
        const std::optional<int> spread = CaptionInkSpread(image, knob, image.getHeight() - height, width);
        return spread && *spread > 150;
    };
    juce::Image shot;
    juce::File shotFile;
    ASSERT_NO_FATAL_FAILURE(ShootUntil(*root, 20, inked, shot, shotFile));
    editor->removeFromDesktop();
    editor.reset();
    ASSERT_TRUE(shot.isValid());
    KeepShot(shotFile, "midi-output-panel.png");
    EXPECT_TRUE(inked(shot)) << "the knob's caption";
}
