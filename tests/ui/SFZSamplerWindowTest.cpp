// The SFZ sampler's panel in the real editor on the X server, with an instrument group loaded: its
// five knobs are placed and each captioned face shows its caption's ink in the screenshot (kept as
// an artefact).
#include "FirstRunFolders.h"
#include "render/GLWindowHarness.h"
#include "support/ProcessorAudioFeed.h"
#include "modules/samplers/SFZSamplerRig.h"

#include "app/St2AudioProcessor.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/ModuleHostProcessor.h"
#include "render/RenderSwitchComponent.h"
#include "render/SpriteServer.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
    constexpr int kSamplerSlot = 12;

    // The sampler panel's widgets in the last frame, under the player lock.
    std::map<int, Sprite> SamplerWidgets (StrandelInterface& itf)
    {
        std::map<int, Sprite> found;
        const juce::ScopedLock held (*itf.GetModuleAPI().GetPlayerLock());
        if (auto m = std::dynamic_pointer_cast<ModuleHostProcessor> (itf.GetSlotProcessor (kSamplerSlot)))
        {
            const juce::ScopedLock panel (m->GetLock());
            for (const WidgetRecord& w : m->GetModuleAPI().GetWidgets())
                found[w.parameter] = w.sprite;
        }
        return found;
    }
}

TEST (SFZSamplerWindow, ThePanelShowsItsCaptionedKnobs)
{
    if (! GLWindow::HasDisplay())
        GTEST_SKIP() << "no display (run under xvfb-run)";
    AcceptAgreement();
    GLWindow::RemoveShots();
    sfz_tests::KitFolder kit;

    St2AudioProcessor processor;
    StrandelInterface& itf = processor.GetInterface();
    VoderirPlayer& player = *itf.GetEngine().GetPlayer (0);
    ProcessorAudioFeed feed (processor);
    ASSERT_TRUE (GLWindow::WaitFor ([&] { return ! itf.currentPatch.currentPatchPath.empty(); }));
    std::string error;
    ASSERT_EQ (itf.CreateModule (error, kSamplerSlot, kit.kit + "/Soft", LoadData(), false), "");
    {
        const juce::ScopedLock held (player.GetPlayerLock());
        RackLayoutNode& root = player.GetLayout();
        root.ClearChildren();
        root.InsertChild (0).SetValue ((int) player.GetSlotInfo (VoderirPlayer::kTrackerSlot)->hostId.load());
        RackLayoutNode& chain = root.InsertChild (1);
        for (int slot : { 5, kSamplerSlot })
            chain.InsertChild (chain.GetNumChildren()).SetValue ((int) player.GetSlotInfo (slot)->hostId.load());
        player.PublishLayout();
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto* root = dynamic_cast<RenderSwitchComponent*> (editor->getChildComponent (0));
    ASSERT_NE (root, nullptr);
    const int knobs[] = { 2, 3, 4, 5, 9 };
    ASSERT_TRUE (GLWindow::WaitFor ([&] {
        const auto w = SamplerWidgets (itf);
        for (int p : knobs)
            if (w.count (p) == 0 || w.at (p).ww <= 0.0f)
                return false;
        return true;
    })) << "the sampler panel is drawn";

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
    const auto widgets = SamplerWidgets (itf);
    editor->removeFromDesktop();
    editor.reset();
    ASSERT_TRUE (shot.isValid() && drawn (shot));
    const juce::File kept = juce::File (STRANDEL_BINARY_DIR).getChildFile ("artefacts/sfz-sampler-panel.png");
    kept.getParentDirectory().createDirectory();
    shotFile.copyFileTo (kept);

    // Each knob's caption ("STRIKE", "PRESSURE", "BRIGHTNESS", "GLIDE", "GAIN") runs across the
    // bottom quarter of its face: that band holds pixels far from its darkest one.
    const int margin = shot.getHeight() - height;
    int checked = 0;
    for (int p : knobs)
    {
        const Sprite& s = widgets.at (p);
        const juce::Rectangle<int> band ((int) s.xx, (int) (s.yy + 0.78f * s.hh) + margin, (int) s.ww, (int) (0.2f * s.hh));
        if (! shot.getBounds().contains (band) || band.getRight() > width)
            continue;
        int lightest = 0, darkest = 255 * 3;
        for (int y = band.getY(); y < band.getBottom(); ++y)
            for (int x = band.getX(); x < band.getRight(); ++x)
            {
                const juce::Colour c = shot.getPixelAt (x, y);
                const int sum = c.getRed() + c.getGreen() + c.getBlue();
                lightest = std::max (lightest, sum);
                darkest = std::min (darkest, sum);
            }
        EXPECT_GT (lightest - darkest, 150) << "parameter " << p;
        ++checked;
    }
    EXPECT_EQ (checked, 5) << "the knobs inside the window";
}
