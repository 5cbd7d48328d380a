// MIDI Output's panel in the real editor on the X server: the expression knobs and the knob bound
// to controller 7 register for cables, and the screenshot (kept as an artefact) shows the bound
// knob's "CC 7" caption in ink on its face. The troubleshooter's panel shows a held note's white
// ring over its key strip.
#include "EditorWindowRig.h"

#include "modules/midi/MIDIOutputModule.h"
#include "modules/midi/MIDIOutputProcessor.h"
#include "modules/midi/MIDITroubleshootModule.h"
#include "engine/SignalBuffer.h"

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

TEST_F(MidiOutputPanelWindow, TheTroubleshooterRingsAHeldNoteOverItsKeys)
{
    using namespace editor_window;
    StrandelInterface& itf = rig->itf;
    std::string error;
    ASSERT_EQ(itf.CreateModule(error, kSlot, "MIDI Troubleshooter", LoadData {}, false), "") << error;
    LayOutChain(rig->player, { 5, kSlot });
    auto host = std::dynamic_pointer_cast<MIDITroubleshootProcessor>(itf.GetSlotProcessor(kSlot));
    ASSERT_NE(host, nullptr);
    auto* module = dynamic_cast<MIDITroubleshootModule*>(host->GetModule());
    ASSERT_NE(module, nullptr);
    // F2 held on channel 2, as the output processor would report it: its ring falls in the part
    // of the wide panel that the window shows.
    juce::MidiBuffer held;
    held.addEvent(juce::MidiMessage::noteOn(2, 41, uint8_t(127)), 0);
    SignalBuffer audio(128);
    juce::MidiBuffer scratch;
    module->DeliverMIDI(audio, VoderirFrame {}, held, scratch);

    auto editor = OpenEditor(rig->processor);
    auto* root = EditorRoot(*editor);
    ASSERT_NE(root, nullptr);
    // The panel's sprite from its strike knob's: the knobs fill the left column of its left 0.4.
    ASSERT_TRUE(GLWindow::WaitFor([&] { return PanelWidget(itf, kSlot, 2).ww > 0.0f; }));
    Sprite ring {}, frame {};
    ASSERT_TRUE(GLWindow::WaitFor([&] {
        const juce::ScopedLock panel(host->GetLock());
        const std::vector<Sprite>& list = host->GetModuleAPI().GetDrawList();
        for (size_t i = 1; i < list.size(); ++i)
            if (list[i].kind == Sprite::line && list[i].color == Color(0xFFFFFFFF))
                ring = list[i], frame = list[i - 1]; // a line follows the frame sprite it is drawn over
        return ring.LineCount() > 0;
    }));
    const float* points = ring.LinePoints();
    const int height = editor->getHeight(), width = editor->getWidth();
    // The whole panel, and so all 24 key columns, lies within the 800-pixel window after the
    // tracker and the chain.
    EXPECT_EQ(width, 800);
    EXPECT_LE(frame.xx + frame.ww, float(width) + 0.5f) << "the panel's right edge";
    // The ring's top point (k = 4, where the line runs level and is drawn sharp), in window
    // pixels, lies on the drawn line.
    const int px = int(frame.xx + points[8] * frame.ww), py = int(frame.yy + points[9] * frame.hh);
    const auto lit = [&](const juce::Image& image) {
        const int margin = image.getHeight() - height;
        if (px < 2 || px + 2 >= width || py + margin + 2 >= image.getHeight())
            return false;
        float brightest = 0.0f;
        for (int y = py - 2; y <= py + 2; ++y)
            for (int x = px - 2; x <= px + 2; ++x)
                brightest = std::max(brightest, image.getPixelAt(x, y + margin).getBrightness());
        return brightest > 0.8f;
    };
    juce::Image shot;
    juce::File shotFile;
    ASSERT_NO_FATAL_FAILURE(ShootUntil(*root, 20, lit, shot, shotFile));
    editor->removeFromDesktop();
    editor.reset();
    ASSERT_TRUE(shot.isValid());
    KeepShot(shotFile, "midi-troubleshooter-panel.png");
    EXPECT_TRUE(lit(shot)) << "the white ring at " << px << ", " << py;
}
