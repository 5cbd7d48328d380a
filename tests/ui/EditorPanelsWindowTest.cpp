// The real editor in a window on the X server with a saved rack of Gain, Mixer, Reverb, DX10 and
// JX10 loaded from its patch file: knobs dragged with pointer events as JUCE delivers them to the
// editor move their parameters on the audio side, and in the screenshot (kept as an artefact)
// the caption band of every captioned knob in the window holds the caption's ink.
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
#include <map>

namespace
{
    struct Placed
    {
        int slot, parameter;
        Sprite sprite;
    };

    // Every widget the rack's module panels registered in the last frame, under the player lock.
    std::vector<Placed> PlacedWidgets (StrandelInterface& itf)
    {
        std::vector<Placed> found;
        const juce::ScopedLock held (*itf.GetModuleAPI().GetPlayerLock());
        for (int slot = 1; slot < 32; ++slot)
            if (auto m = std::dynamic_pointer_cast<ModuleHostProcessor> (itf.GetSlotProcessor (slot)))
            {
                const juce::ScopedLock panel (m->GetLock());
                for (const WidgetRecord& w : m->GetModuleAPI().GetWidgets())
                    found.push_back ({ slot, w.parameter, w.sprite });
            }
        return found;
    }

    int SlotNamed (VoderirPlayer& player, const char* name)
    {
        for (int slot = 1; slot < 32; ++slot)
            if (player.GetSlotInfo (slot)->name == name)
                return slot;
        return -1;
    }

    juce::MouseEvent Event (juce::Component& target, juce::Point<float> at, juce::Point<float> down, bool dragged,
                            juce::ModifierKeys mods)
    {
        const juce::Time now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, &target, &target, now, down, now, 1, dragged);
    }
}

TEST (EditorPanelsWindow, KnobsDraggedInTheWindowMoveTheirParametersAndEveryCaptionBandHoldsInk)
{
    if (! GLWindow::HasDisplay())
        GTEST_SKIP() << "no display (run under xvfb-run)";
    AcceptAgreement();
    GLWindow::RemoveShots();

    St2AudioProcessor processor;
    StrandelInterface& itf = processor.GetInterface();
    VoderirPlayer& player = *itf.GetEngine().GetPlayer (0);
    ProcessorAudioFeed feed (processor);
    ASSERT_TRUE (GLWindow::WaitFor ([&] { return ! itf.currentPatch.currentPatchPath.empty(); }));

    // The rack is built once and saved; the editor then shows the patch loaded from that file.
    std::string error;
    for (const auto& [slot, type] : std::initializer_list<std::pair<int, const char*>> {
             { 12, "Gain" }, { 13, "Mixer" }, { 14, "Reverb" }, { 15, "DX10 FM Synth" }, { 16, "JX10 AM Synth" } })
        ASSERT_EQ (itf.CreateModule (error, slot, type, LoadData(), false), "") << type;
    {
        const juce::ScopedLock held (player.GetPlayerLock());
        RackLayoutNode& root = player.GetLayout();
        root.ClearChildren();
        root.InsertChild (0).SetValue ((int) player.GetSlotInfo (VoderirPlayer::kTrackerSlot)->hostId.load());
        RackLayoutNode& chain = root.InsertChild (1);
        for (int slot : { 5, 12, 13, 14, 15, 16 })
            chain.InsertChild (chain.GetNumChildren()).SetValue ((int) player.GetSlotInfo (slot)->hostId.load());
        player.PublishLayout();
    }
    const juce::File patch = itf.GetPatchesFolder().getChildFile ("Window Panels.patch");
    ASSERT_TRUE (itf.SavePatchFile (patch));
    ASSERT_TRUE (itf.LoadPatch (patch.getFullPathName().toStdString(), error)) << error;

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto* root = dynamic_cast<RenderSwitchComponent*> (editor->getChildComponent (0));
    ASSERT_NE (root, nullptr);
    const int gain = SlotNamed (player, "Gain");
    ASSERT_GE (gain, 0);
    const auto gainKnob = [&] {
        for (const Placed& p : PlacedWidgets (itf))
            if (p.slot == gain && p.parameter == 1)
                return p.sprite;
        return Sprite {};
    };
    ASSERT_TRUE (GLWindow::WaitFor ([&] { return gainKnob().ww > 0.0f; })) << "the Gain panel is drawn";

    // Move, press, drag up by a few centimetres and release on the Gain knob.
    const Sprite knob = gainKnob();
    const juce::Point<float> at (knob.xx + knob.ww / 2.0f, knob.yy + knob.hh / 2.0f);
    const float before = (float) player.GetProcessModulations (gain)[1].Value();
    root->mouseMove (Event (*root, at, at, false, {}));
    GLWindow::WaitFor ([] { return false; }, 0.2);
    root->mouseDown (Event (*root, at, at, false, juce::ModifierKeys::leftButtonModifier));
    GLWindow::WaitFor ([] { return false; }, 0.2);
    const juce::Point<float> to = at + juce::Point<float> (0.0f, before > 0.5f ? 60.0f : -60.0f);
    root->mouseDrag (Event (*root, to, at, true, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (GLWindow::WaitFor ([&] { return (float) player.GetProcessModulations (gain)[1].Value() != before; }, 30.0))
        << "the drag reaches the audio side";
    root->mouseUp (Event (*root, to, at, true, {}));
    const float moved = (float) player.GetProcessModulations (gain)[1].Value();
    EXPECT_NEAR (std::abs (moved - before), 60.0f / (80.0f / 2.54f) / 10.0f, 0.05f) << "a tenth of the range a centimetre";

    // The shot: taken until it shows more than the clear colour (software GL is slow at first).
    juce::Image shot;
    juce::File shotFile;
    const juce::Colour clear (0xff1a1a1a);
    const int width = editor->getWidth(), height = editor->getHeight();
    const auto drawn = [&] (const juce::Image& image) {
        int differing = 0;
        for (int y = 10; y < image.getHeight(); y += 8)
            for (int x = 0; x < width; x += 8)
                differing += GLWindow::ColourDifference (image.getPixelAt (x, y), clear) > 24 ? 1 : 0;
        return differing > 200;
    };
    for (int n = 1; n <= 30 && ! (shot.isValid() && drawn (shot)); ++n)
    {
        root->GetSpriteServer()->ScreenshotRequest();
        shotFile = GLWindow::Shot (n);
        ASSERT_TRUE (GLWindow::WaitFor ([&] { return shotFile.existsAsFile(); }));
        GLWindow::WaitFor ([] { return false; }, 1.0);
        shot = juce::ImageFileFormat::loadFrom (shotFile);
    }
    const std::vector<Placed> widgets = PlacedWidgets (itf);
    editor->removeFromDesktop();
    editor.reset();
    patch.deleteFile();
    ASSERT_TRUE (shot.isValid() && drawn (shot));
    const juce::File kept = juce::File (STRANDEL_BINARY_DIR).getChildFile ("artefacts/editor-panels.png");
    kept.getParentDirectory().createDirectory();
    shotFile.copyFileTo (kept);

    // A captioned knob writes its caption across the bottom quarter of its face: that band holds
    // pixels far from its darkest one.
    const int margin = shot.getHeight() - height;
    const std::map<std::string, std::vector<int>> captioned = {
        { "Gain", { 1 } }, { "Reverb", { 0 } }, { "DX10 FM Synth", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 } },
        { "JX10 AM Synth", { 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 19, 20, 21, 22, 23 } }
    };
    int checked = 0;
    for (const Placed& p : widgets)
    {
        const auto list = captioned.find (player.GetSlotInfo (p.slot)->name);
        if (list == captioned.end() || std::find (list->second.begin(), list->second.end(), p.parameter) == list->second.end())
            continue;
        const juce::Rectangle<int> band ((int) p.sprite.xx, (int) (p.sprite.yy + 0.78f * p.sprite.hh) + margin,
                                         (int) p.sprite.ww, (int) (0.2f * p.sprite.hh));
        if (! shot.getBounds().contains (band) || band.getRight() > width)
            continue;  // outside the window: the rack is wider than it
        int lightest = 0, darkest = 255 * 3;
        for (int y = band.getY(); y < band.getBottom(); ++y)
            for (int x = band.getX(); x < band.getRight(); ++x)
            {
                const juce::Colour c = shot.getPixelAt (x, y);
                const int sum = c.getRed() + c.getGreen() + c.getBlue();
                lightest = std::max (lightest, sum);
                darkest = std::min (darkest, sum);
            }
        EXPECT_GT (lightest - darkest, 150) << player.GetSlotInfo (p.slot)->name << " parameter " << p.parameter;
        ++checked;
    }
    EXPECT_GE (checked, 10) << "captioned knobs inside the window";
}
