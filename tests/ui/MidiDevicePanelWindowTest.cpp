// The MIDI Device's panel in the real editor on the X server: its knobs register for cables, a
// controller moved on the device turns the first knob's meter, and the screenshot (kept as an
// artefact) shows the lit knob apart from the unlit ones.
#include "FirstRunFolders.h"
#include "render/GLWindowHarness.h"
#include "support/ProcessorAudioFeed.h"

#include "app/St2AudioProcessor.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirPlayer.h"
#include "modules/midi/MIDIDeviceModule.h"
#include "modules/midi/MIDIInputProcessors.h"
#include "render/RenderSwitchComponent.h"
#include "render/SpriteServer.h"

#include <gtest/gtest.h>

namespace
{
constexpr int kSlot = 12;

Sprite Knob(StrandelInterface& itf, int parameter)
{
    auto m = std::dynamic_pointer_cast<ModuleHostProcessor>(itf.GetSlotProcessor(kSlot));
    if (m == nullptr)
        return {};
    const juce::ScopedLock held(*itf.GetModuleAPI().GetPlayerLock());
    const juce::ScopedLock panel(m->GetLock());
    for (const WidgetRecord& w : m->GetModuleAPI().GetWidgets())
        if (w.parameter == parameter)
            return w.sprite;
    return {};
}
}

TEST(MidiDevicePanelWindow, KnobsRegisterAndAMovedControllerLightsTheFirstInTheShot)
{
    if (!GLWindow::HasDisplay())
        GTEST_SKIP() << "no display (run under xvfb-run)";
    AcceptAgreement();
    GLWindow::RemoveShots();

    St2AudioProcessor processor;
    StrandelInterface& itf = processor.GetInterface();
    VoderirPlayer& player = *itf.GetEngine().GetPlayer(0);
    ProcessorAudioFeed feed(processor);
    ASSERT_TRUE(GLWindow::WaitFor([&] { return !itf.currentPatch.currentPatchPath.empty(); }));

    std::string error;
    ASSERT_EQ(itf.CreateModule(error, kSlot, "MIDI Device", LoadData {}, false), "") << error;
    {
        const juce::ScopedLock held(player.GetPlayerLock());
        RackLayoutNode& root = player.GetLayout();
        root.ClearChildren();
        root.InsertChild(0).SetValue((int) player.GetSlotInfo(VoderirPlayer::kTrackerSlot)->hostId.load());
        RackLayoutNode& chain = root.InsertChild(1);
        for (int slot : { 5, kSlot })
            chain.InsertChild(chain.GetNumChildren()).SetValue((int) player.GetSlotInfo(slot)->hostId.load());
        player.PublishLayout();
    }
    auto device = std::dynamic_pointer_cast<MIDIDeviceProcessor>(itf.GetSlotProcessor(kSlot));
    ASSERT_NE(device, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    editor->addToDesktop(0);
    editor->setVisible(true);
    auto* root = dynamic_cast<RenderSwitchComponent*>(editor->getChildComponent(0));
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(GLWindow::WaitFor([&] { return Knob(itf, 0).ww > 0.0f && Knob(itf, 2).ww > 0.0f; }))
        << "the device's three knobs are drawn";
    EXPECT_EQ(Knob(itf, 3).ww, 0.0f); // only three rows

    // Controller 64 (parameter 0) held at full on the device.
    device->Module().HandleInput("Keys", juce::MidiMessage::controllerEvent(1, 64, 127));
    ASSERT_TRUE(GLWindow::WaitFor([&] { return device->Module().Input().Newest(64) == 1.0f; }, 30.0));

    const Sprite lit = Knob(itf, 0), unlit = Knob(itf, 1);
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
    for (int n = 1; n <= 20 && !(shot.isValid() && differs(shot)); ++n)
    {
        root->GetSpriteServer()->ScreenshotRequest();
        shotFile = GLWindow::Shot(n);
        ASSERT_TRUE(GLWindow::WaitFor([&] { return shotFile.existsAsFile(); }));
        GLWindow::WaitFor([] { return false; }, 1.0);
        shot = juce::ImageFileFormat::loadFrom(shotFile);
    }
    editor->removeFromDesktop();
    editor.reset();
    ASSERT_TRUE(shot.isValid());
    const juce::File kept = juce::File(STRANDEL_BINARY_DIR).getChildFile("artefacts/midi-device-panel.png");
    kept.getParentDirectory().createDirectory();
    shotFile.copyFileTo(kept);
    EXPECT_TRUE(differs(shot)) << "the knob of the held controller is lit apart from the others";
}
