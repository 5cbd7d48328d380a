// The real editor in a window on the X server with the Delay, Flanger and Chorus in a chain, loaded
// from their saved patch: the Delay's dry/wet knob dragged with pointer events as JUCE delivers them
// moves the mix on the audio side, and the screenshot (kept as an artefact) shows the rack.
#include "FirstRunFolders.h"
#include "render/GLWindowHarness.h"
#include "support/ProcessorAudioFeed.h"

#include "app/St2AudioProcessor.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/ModuleHostProcessor.h"
#include "render/RenderSwitchComponent.h"
#include "render/SpriteServer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
juce::MouseEvent PointerEvent(juce::Component& target, juce::Point<float> at, juce::Point<float> down, bool dragged,
                              juce::ModifierKeys mods)
{
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &target, &target, now, down, now, 1, dragged);
}

// The dry/wet knob's sprite as the panel last registered it.
Sprite DryWetKnob(StrandelInterface& itf, int slot)
{
    const juce::ScopedLock held(*itf.GetModuleAPI().GetPlayerLock());
    if (auto m = std::dynamic_pointer_cast<ModuleHostProcessor>(itf.GetSlotProcessor(slot)))
    {
        const juce::ScopedLock panel(m->GetLock());
        for (const WidgetRecord& w : m->GetModuleAPI().GetWidgets())
            if (w.parameter == 2)
                return w.sprite;
    }
    return {};
}
}

TEST(ATKEffectsWindow, TheDelaysDryWetKnobMovesInTheWindowBesideFlangerAndChorus)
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
    ASSERT_EQ(itf.CreateModule(error, 12, "Delay", LoadData(), false), "");
    ASSERT_EQ(itf.CreateModule(error, 13, "Flanger", LoadData(), false), "");
    ASSERT_EQ(itf.CreateModule(error, 14, "Chorus", LoadData(), false), "");
    {
        const juce::ScopedLock held(player.GetPlayerLock());
        RackLayoutNode& root = player.GetLayout();
        root.ClearChildren();
        root.InsertChild(0).SetValue((int) player.GetSlotInfo(VoderirPlayer::kTrackerSlot)->hostId.load());
        RackLayoutNode& chain = root.InsertChild(1);
        for (int slot : { 5, 12, 13, 14 })
            chain.InsertChild(chain.GetNumChildren()).SetValue((int) player.GetSlotInfo(slot)->hostId.load());
        player.PublishLayout();
    }
    const juce::File patch = itf.GetPatchesFolder().getChildFile("Echo Window.patch");
    ASSERT_TRUE(itf.SavePatchFile(patch));
    ASSERT_TRUE(itf.LoadPatch(patch.getFullPathName().toStdString(), error)) << error;

    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    editor->addToDesktop(0);
    editor->setVisible(true);
    auto* root = dynamic_cast<RenderSwitchComponent*>(editor->getChildComponent(0));
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(GLWindow::WaitFor([&] { return DryWetKnob(itf, 12).ww > 0.0f; })) << "the Delay panel is drawn";

    const Sprite knob = DryWetKnob(itf, 12);
    const juce::Point<float> at(knob.xx + knob.ww / 2.0f, knob.yy + knob.hh / 2.0f);
    const float before = (float) player.GetProcessModulations(12)[2].Value();
    EXPECT_EQ(before, 1.0f) << "fully wet";
    root->mouseMove(PointerEvent(*root, at, at, false, {}));
    GLWindow::WaitFor([] { return false; }, 0.2);
    root->mouseDown(PointerEvent(*root, at, at, false, juce::ModifierKeys::leftButtonModifier));
    GLWindow::WaitFor([] { return false; }, 0.2);
    const juce::Point<float> to = at + juce::Point<float>(0.0f, 60.0f);
    root->mouseDrag(PointerEvent(*root, to, at, true, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE(GLWindow::WaitFor([&] { return (float) player.GetProcessModulations(12)[2].Value() < before; }, 30.0))
        << "the drag reaches the audio side";
    root->mouseUp(PointerEvent(*root, to, at, true, {}));

    for (int slot : { 12, 13, 14 })
        EXPECT_NE(std::dynamic_pointer_cast<ModuleHostProcessor>(itf.GetSlotProcessor(slot)), nullptr) << slot;

    const juce::Colour clear(0xff1a1a1a);
    const int width = editor->getWidth();
    const auto drawn = [&](const juce::Image& image) {
        int differing = 0;
        for (int y = 10; y < image.getHeight(); y += 8)
            for (int x = 0; x < width; x += 8)
                differing += GLWindow::ColourDifference(image.getPixelAt(x, y), clear) > 24 ? 1 : 0;
        return differing > 200;
    };
    juce::Image shot;
    juce::File shotFile;
    for (int n = 1; n <= 30 && !(shot.isValid() && drawn(shot)); ++n)
    {
        root->GetSpriteServer()->ScreenshotRequest();
        shotFile = GLWindow::Shot(n);
        ASSERT_TRUE(GLWindow::WaitFor([&] { return shotFile.existsAsFile(); }));
        GLWindow::WaitFor([] { return false; }, 1.0);
        shot = juce::ImageFileFormat::loadFrom(shotFile);
    }
    editor->removeFromDesktop();
    editor.reset();
    patch.deleteFile();
    ASSERT_TRUE(shot.isValid() && drawn(shot));
    const juce::File kept = juce::File(STRANDEL_BINARY_DIR).getChildFile("artefacts/echo-effects.png");
    kept.getParentDirectory().createDirectory();
    shotFile.copyFileTo(kept);
}
