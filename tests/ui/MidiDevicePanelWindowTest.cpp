// The MIDI Device's panel in the real editor on the X server: its knobs register for cables, a
// controller moved on the device turns the first knob's meter, and the screenshot (kept as an
// artefact) shows the lit knob apart from the unlit ones.
#include "EditorWindowRig.h"

#include "modules/midi/MIDIDeviceModule.h"
#include "modules/midi/MIDIInputProcessors.h"

// The file's own names stay apart from its batch-mates' when test files compile together.
namespace midi_device_panel_window_test
{

namespace
{
constexpr int kSlot = 12;
}

using MidiDevicePanelWindow = editor_window::WindowFixture;

TEST_F(MidiDevicePanelWindow, KnobsRegisterAndAMovedControllerLightsTheFirstInTheShot)
{
    using namespace editor_window;
    StrandelInterface& itf = rig->itf;

    std::string error;
    ASSERT_EQ(itf.CreateModule(error, kSlot, "MIDI Device", LoadData {}, false), "") << error;
    LayOutChain(rig->player, { 5, kSlot });
    auto device = std::dynamic_pointer_cast<MIDIDeviceProcessor>(itf.GetSlotProcessor(kSlot));
    ASSERT_NE(device, nullptr);

    auto editor = OpenEditor(rig->processor);
    auto* root = EditorRoot(*editor);
    ASSERT_NE(root, nullptr);
    const auto Knob = [&](int parameter) { return PanelWidget(itf, kSlot, parameter); };
    ASSERT_TRUE(GLWindow::WaitFor([&] { return Knob(0).ww > 0.0f && Knob(2).ww > 0.0f; }))
        << "the device's three knobs are drawn";
    EXPECT_EQ(Knob(3).ww, 0.0f); // only three rows

    // Controller 64 (parameter 0) held at full on the device.
    device->Module().HandleInput("Keys", juce::MidiMessage::controllerEvent(1, 64, 127));
    ASSERT_TRUE(GLWindow::WaitFor([&] { return device->Module().Input().Newest(64) == 1.0f; }, 30.0));

    const Sprite lit = Knob(0), unlit = Knob(1);
    juce::Image shot;
    juce::File shotFile;
    const int height = editor->getHeight();
    const auto differs = [&](const juce::Image& image) {
        const int margin = image.getHeight() - height;
        const auto mean = [&](const Sprite& s) {
            float sum = 0.0f;
            int n = 0;
            for (int y = int(s.yy); y < int(s.yy + s.hh); y += 2)
                for (int x = int(s.xx); x < int(s.xx + s.ww); x += 2)
                {
                    sum += image.getPixelAt(x, y + margin).getBrightness();
                    ++n;
                }
            return n > 0 ? sum / float(n) : 0.0f;
        };
        return std::abs(mean(lit) - mean(unlit)) > 0.02f;
    };
    ASSERT_NO_FATAL_FAILURE(ShootUntil(*root, 20, differs, shot, shotFile));
    editor->removeFromDesktop();
    editor.reset();
    ASSERT_TRUE(shot.isValid());
    KeepShot(shotFile, "midi-device-panel.png");
    EXPECT_TRUE(differs(shot)) << "the knob of the held controller is lit apart from the others";
}
} // namespace midi_device_panel_window_test
