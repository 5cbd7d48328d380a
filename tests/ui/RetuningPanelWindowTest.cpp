// The Retuning panel in the real editor on the X server, from a saved patch: degree 0's marker,
// dragged a quarter turn round the ring, moves its degree a whole step up on the audio side, and
// the screenshot (kept as an artefact) shows the ring.
#include "FirstRunFolders.h"
#include "render/GLWindowHarness.h"
#include "support/ProcessorAudioFeed.h"

#include "app/St2AudioProcessor.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirPlayer.h"
#include "modules/notes/RetuningProcessors.h"
#include "render/RenderSwitchComponent.h"
#include "render/SpriteServer.h"

#include <gtest/gtest.h>

namespace
{
constexpr int kSlot = 12;

Sprite Marker(StrandelInterface& itf, int degree)
{
    auto m = std::dynamic_pointer_cast<ModuleHostProcessor>(itf.GetSlotProcessor(kSlot));
    if (m == nullptr)
        return {};
    const juce::ScopedLock held(*itf.GetModuleAPI().GetPlayerLock());
    const juce::ScopedLock panel(m->GetLock());
    for (const WidgetRecord& w : m->GetModuleAPI().GetWidgets())
        if (w.parameter == degree)
            return w.sprite;
    return {};
}

juce::MouseEvent Event(juce::Component& target, juce::Point<float> at, juce::Point<float> down, bool dragged,
                       juce::ModifierKeys mods)
{
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &target, &target, now, down, now, 1, dragged);
}
}

TEST(RetuningPanelWindow, AMarkerDraggedAQuarterTurnMovesItsDegreeAStepOnTheAudioSide)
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
    ASSERT_EQ(itf.CreateModule(error, kSlot, "Retuning", LoadData {}, false), "") << error;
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
    const juce::File patch = itf.GetPatchesFolder().getChildFile("Window Retuning.patch");
    ASSERT_TRUE(itf.SavePatchFile(patch));
    ASSERT_TRUE(itf.LoadPatch(patch.getFullPathName().toStdString(), error)) << error;

    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    editor->addToDesktop(0);
    editor->setVisible(true);
    auto* root = dynamic_cast<RenderSwitchComponent*>(editor->getChildComponent(0));
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(GLWindow::WaitFor([&] { return Marker(itf, 0).ww > 0.0f; })) << "the ring is drawn";

    // Degree 0 sits at the top of the ring; the ring's area follows from its marker's size.
    const Sprite marker = Marker(itf, 0);
    const float areaW = marker.ww / 0.15f, areaH = marker.hh / 0.15f;
    const juce::Point<float> at(marker.xx + marker.ww / 2.0f, marker.yy + marker.hh / 2.0f);
    const juce::Point<float> to(at.x + 0.5f * areaW, at.y + 0.5f * areaH);
    ASSERT_LE(to.x, float(editor->getWidth()));
    root->mouseMove(Event(*root, at, at, false, {}));
    GLWindow::WaitFor([] { return false; }, 0.2);
    root->mouseDown(Event(*root, at, at, false, juce::ModifierKeys::leftButtonModifier));
    GLWindow::WaitFor([] { return false; }, 0.2);
    root->mouseDrag(Event(*root, to, at, true, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE(GLWindow::WaitFor([&] { return player.GetProcessModulations(kSlot)[0].Value() > 0.95; }, 30.0))
        << "the drag reaches the audio side";
    root->mouseUp(Event(*root, to, at, true, {}));
    EXPECT_EQ(player.GetProcessModulations(kSlot)[0].high, 1.0f) << "still on: far from the centre";

    juce::Image shot;
    juce::File shotFile;
    const juce::Colour clear(0xff1a1a1a);
    const auto drawn = [&](const juce::Image& image) {
        int differing = 0;
        for (int y = 10; y < image.getHeight(); y += 8)
            for (int x = 0; x < image.getWidth(); x += 8)
                differing += GLWindow::ColourDifference(image.getPixelAt(x, y), clear) > 24 ? 1 : 0;
        return differing > 200;
    };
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
    ASSERT_TRUE(shot.isValid());
    const juce::File kept = juce::File(STRANDEL_BINARY_DIR).getChildFile("artefacts/retuning-panel.png");
    kept.getParentDirectory().createDirectory();
    shotFile.copyFileTo(kept);
    EXPECT_TRUE(drawn(shot));
}
