// The real editor in a window on the X server, its processor fed by a thread of the test as an
// audio device would, with the startup patch "STRANDEL MINI" in the rack: every module panel the
// chain view places shows in the screenshot, apart from the background beside the centred chain.
#include "FirstRunFolders.h"
#include "render/GLWindowHarness.h"
#include "support/ProcessorAudioFeed.h"

#include "app/St2AudioProcessor.h"
#include "modules/framework/ModuleHostProcessor.h"
#include "render/RenderSwitchComponent.h"
#include "render/SpriteServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace
{
    // Where each rack module drew its panel in the chain view's last frame: the box around its
    // panel's sprites. Read under the player lock, which the chain view holds for its whole frame.
    std::vector<juce::Rectangle<float>> PlacedCells (StrandelInterface& itf)
    {
        std::vector<juce::Rectangle<float>> cells;
        const juce::ScopedLock held (*itf.GetModuleAPI().GetPlayerLock());
        for (int slot = 1; slot < 32; ++slot)
        {
            auto module = std::dynamic_pointer_cast<ModuleHostProcessor> (itf.GetSlotProcessor (slot));
            if (module == nullptr)
                continue;
            const juce::ScopedLock panel (module->GetLock());
            juce::Rectangle<float> box;
            for (const Sprite& s : module->GetModuleAPI().GetDrawList())
                if (s.kind == Sprite::quad && s.ww > 0.0f && s.hh > 0.0f)
                    box = box.isEmpty() ? juce::Rectangle<float> (s.xx, s.yy, s.ww, s.hh)
                                        : box.getUnion ({ s.xx, s.yy, s.ww, s.hh });
            if (! box.isEmpty())
                cells.push_back (box);
        }
        return cells;
    }
}

TEST (EditorChainWindow, EveryPlacedPanelOfTheStartupPatchShowsApartFromTheBackground)
{
    if (! GLWindow::HasDisplay())
        GTEST_SKIP() << "no display (run under xvfb-run)";
    AcceptAgreement();
    GLWindow::RemoveShots();

    St2AudioProcessor processor;
    StrandelInterface& itf = processor.GetInterface();
    ProcessorAudioFeed feed (processor);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto* root = dynamic_cast<RenderSwitchComponent*> (editor->getChildComponent (0));
    ASSERT_NE (root, nullptr);

    ASSERT_TRUE (GLWindow::WaitFor ([&] { return itf.currentPatch.currentPatchPath == "STRANDEL MINI"; }));
    ASSERT_TRUE (GLWindow::WaitFor ([&] { return PlacedCells (itf).size() >= 2; })) << "the panels are drawn";
    // Software rendering takes its time over the first textures: shots are taken until one
    // shows more than the clear colour.
    juce::Image shot;
    juce::File shotFile;
    const juce::Colour clear (0xff1a1a1a);
    const int width = editor->getWidth(), height = editor->getHeight();
    constexpr int shotMargin = 10;
    const auto drawn = [&] (const juce::Image& image) {
        for (int y = shotMargin; y < image.getHeight(); y += 8)
            for (int x = 0; x < width; x += 8)
                if (GLWindow::ColourDifference (image.getPixelAt (x, y), clear) > 24)
                    return true;
        return false;
    };
    for (int n = 1; n <= 30 && ! (shot.isValid() && drawn (shot)); ++n)
    {
        root->GetSpriteServer()->ScreenshotRequest();
        shotFile = GLWindow::Shot (n);
        ASSERT_TRUE (GLWindow::WaitFor ([&] { return shotFile.existsAsFile(); }));
        GLWindow::WaitFor ([] { return false; }, 1.0);
        shot = juce::ImageFileFormat::loadFrom (shotFile);
    }
    const std::vector<juce::Rectangle<float>> cells = PlacedCells (itf);
    editor->removeFromDesktop();
    editor.reset();
    ASSERT_TRUE (shot.isValid() && drawn (shot));
    const juce::File kept = juce::File (STRANDEL_BINARY_DIR).getChildFile ("artefacts/editor-chain.png");
    kept.getParentDirectory().createDirectory();
    shotFile.copyFileTo (kept);  // for a look by eye

    ASSERT_GE (cells.size(), 2u);
    float left = 1.0e9f;
    for (const auto& cell : cells)
        left = std::min (left, cell.getX());
    ASSERT_GT (left, 4.0f) << "the chain is centred, with background beside it";
    const int margin = shot.getHeight() - height;  // the shot's spare rows lie above the frame
    for (const auto& cell : cells)
    {
        SCOPED_TRACE ((cell.toString()).toStdString());
        const auto centre = cell.getCentre().toInt() + juce::Point<int> (0, margin);
        ASSERT_TRUE (shot.getBounds().contains (centre));
        const juce::Colour beside = shot.getPixelAt ((int) left / 2, centre.y);
        EXPECT_GT (GLWindow::ColourDifference (shot.getPixelAt (centre.x, centre.y), beside), 24);
    }
}
