#pragma once
// The real editor in a window on the X server, as the window tests drive it: a processor fed by
// audio, the rack laid out as one chain behind the tracker, pointer events as JUCE delivers them,
// a panel's registered widgets, and screenshots taken until they show what a test looks for.

#include "FirstRunFolders.h"
#include "PlacedPanels.h"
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
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>

namespace editor_window
{
// The processor with audio running through it, its first patch loaded.
struct Session
{
    St2AudioProcessor processor;
    StrandelInterface& itf = processor.GetInterface();
    VoderirPlayer& player = *itf.GetEngine().GetPlayer (0);
    ProcessorAudioFeed feed { processor };

    bool Started() { return GLWindow::WaitFor ([&] { return ! itf.currentPatch.currentPatchPath.empty(); }); }
};

// The window tests' fixture: skipped without a display; before each test the agreement is
// accepted, earlier screenshots are removed and the processor is started (after BeforeStart).
class WindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! GLWindow::HasDisplay())
            GTEST_SKIP() << "no display (run under xvfb-run)";
        AcceptAgreement();
        GLWindow::RemoveShots();
        BeforeStart();
        rig = std::make_unique<Session>();
        ASSERT_TRUE (rig->Started());
    }
    // The processor goes before anything a test set up for it.
    void TearDown() override { rig.reset(); }
    virtual void BeforeStart() {}

    std::unique_ptr<Session> rig;
};

// The rack as the tracker followed by one chain of the given slots.
inline void LayOutChain (VoderirPlayer& player, std::initializer_list<int> slots)
{
    const juce::ScopedLock held (player.GetPlayerLock());
    RackLayoutNode& root = player.GetLayout();
    root.ClearChildren();
    root.InsertChild (0).SetValue ((int) player.GetSlotInfo (VoderirPlayer::kTrackerSlot)->hostId.load());
    RackLayoutNode& chain = root.InsertChild (1);
    for (int slot : slots)
        chain.InsertChild (chain.GetNumChildren()).SetValue ((int) player.GetSlotInfo (slot)->hostId.load());
    player.PublishLayout();
}

// The rack saved to the patch file and loaded back from it, as a user reopens it.
inline void SaveAndReload (StrandelInterface& itf, const juce::File& patch)
{
    std::string error;
    ASSERT_TRUE (itf.SavePatchFile (patch));
    ASSERT_TRUE (itf.LoadPatch (patch.getFullPathName().toStdString(), error)) << error;
}

// The editor on the desktop; its root is the component pointer events go to.
inline std::unique_ptr<juce::AudioProcessorEditor> OpenEditor (St2AudioProcessor& processor)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->addToDesktop (0);
    editor->setVisible (true);
    return editor;
}
inline RenderSwitchComponent* EditorRoot (juce::AudioProcessorEditor& editor)
{
    return dynamic_cast<RenderSwitchComponent*> (editor.getChildComponent (0));
}

// A slot's panel widgets by parameter, as the panel last registered them (empty until drawn).
inline std::map<int, Sprite> PanelWidgets (StrandelInterface& itf, int slot)
{
    std::map<int, Sprite> found;
    const juce::ScopedLock held (*itf.GetModuleAPI().GetPlayerLock());
    if (auto m = std::dynamic_pointer_cast<ModuleHostProcessor> (itf.GetSlotProcessor (slot)))
    {
        const juce::ScopedLock panel (m->GetLock());
        for (const WidgetRecord& w : m->GetModuleAPI().GetWidgets())
            found[w.parameter] = w.sprite;
    }
    return found;
}
inline Sprite PanelWidget (StrandelInterface& itf, int slot, int parameter)
{
    const juce::ScopedLock held (*itf.GetModuleAPI().GetPlayerLock());
    if (auto m = std::dynamic_pointer_cast<ModuleHostProcessor> (itf.GetSlotProcessor (slot)))
    {
        const juce::ScopedLock panel (m->GetLock());
        for (const WidgetRecord& w : m->GetModuleAPI().GetWidgets())
            if (w.parameter == parameter)
                return w.sprite;
    }
    return {};
}

inline juce::MouseEvent PointerEvent (juce::Component& target, juce::Point<float> at, juce::Point<float> down,
                                      bool dragged, juce::ModifierKeys mods)
{
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &target, &target, now, down, now, 1, dragged);
}
inline void Pause() { GLWindow::WaitFor ([] { return false; }, 0.2); }

// Move onto `at`, press and drag to `to`, still held; Release lets go there.
inline void PressAndDrag (juce::Component& root, juce::Point<float> at, juce::Point<float> to)
{
    root.mouseMove (PointerEvent (root, at, at, false, {}));
    Pause();
    root.mouseDown (PointerEvent (root, at, at, false, juce::ModifierKeys::leftButtonModifier));
    Pause();
    root.mouseDrag (PointerEvent (root, to, at, true, juce::ModifierKeys::leftButtonModifier));
}
inline void Release (juce::Component& root, juce::Point<float> at, juce::Point<float> to)
{
    root.mouseUp (PointerEvent (root, to, at, true, {}));
}
inline void Click (juce::Component& root, juce::Point<float> at)
{
    root.mouseMove (PointerEvent (root, at, at, false, {}));
    Pause();
    root.mouseDown (PointerEvent (root, at, at, false, juce::ModifierKeys::leftButtonModifier));
    Pause();
    root.mouseUp (PointerEvent (root, at, at, false, {}));
    Pause();
}

// More than the clear colour in the window's width of a shot (software GL is slow at first).
inline bool ShowsTheRack (const juce::Image& image, int width)
{
    const juce::Colour clear (0xff1a1a1a);
    int differing = 0;
    for (int y = 10; y < image.getHeight(); y += 8)
        for (int x = 0; x < width; x += 8)
            differing += GLWindow::ColourDifference (image.getPixelAt (x, y), clear) > 24 ? 1 : 0;
    return differing > 200;
}

// Screenshots requested one after another until one is accepted or the attempts run out; the
// last one taken is left in `shot` and `shotFile`.
inline void ShootUntil (RenderSwitchComponent& root, int attempts, const std::function<bool (const juce::Image&)>& accepted,
                        juce::Image& shot, juce::File& shotFile)
{
    for (int n = 1; n <= attempts && ! (shot.isValid() && accepted (shot)); ++n)
    {
        root.GetSpriteServer()->ScreenshotRequest();
        shotFile = GLWindow::Shot (n);
        ASSERT_TRUE (GLWindow::WaitFor ([&] { return shotFile.existsAsFile(); }));
        GLWindow::WaitFor ([] { return false; }, 1.0);
        shot = juce::ImageFileFormat::loadFrom (shotFile);
    }
}

// The shot kept as a build artefact under the given name.
inline void KeepShot (const juce::File& shotFile, const char* name)
{
    const juce::File kept = juce::File (STRANDEL_BINARY_DIR).getChildFile ("artefacts").getChildFile (name);
    kept.getParentDirectory().createDirectory();
    shotFile.copyFileTo (kept);
}

// A captioned knob writes its caption across the bottom quarter of its face: the spread between
// that band's lightest and darkest pixel, or nothing when the band lies outside the window.
inline std::optional<int> CaptionInkSpread (const juce::Image& shot, const Sprite& s, int margin, int width)
{
    const juce::Rectangle<int> band ((int) s.xx, (int) (s.yy + 0.78f * s.hh) + margin, (int) s.ww, (int) (0.2f * s.hh));
    if (! shot.getBounds().contains (band) || band.getRight() > width)
        return std::nullopt;
    int lightest = 0, darkest = 255 * 3;
    for (int y = band.getY(); y < band.getBottom(); ++y)
        for (int x = band.getX(); x < band.getRight(); ++x)
        {
            const juce::Colour c = shot.getPixelAt (x, y);
            const int sum = c.getRed() + c.getGreen() + c.getBlue();
            lightest = std::max (lightest, sum);
            darkest = std::min (darkest, sum);
        }
    return lightest - darkest;
}
}
