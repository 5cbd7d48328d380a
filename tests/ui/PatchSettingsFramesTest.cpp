// The top panel over the real processor and interface, frames driven as the editor drives them
// with audio fed: Space switches the transport and the play lamp follows it; the tempo selector
// dragged sets the engine tempo and follows a tempo set elsewhere; a click opens the tempo list
// on the next frame and a choice there sets the tempo; a click on the display opens the patch
// browser.
#include "FirstRunFolders.h"
#include "support/FrameDriver.h"
#include "support/JuceKeys.h"

#include "engine/VoderirPlayer.h"
#include "ui/patches/PatchSelectorView.h"
#include "ui/patches/PatchSettingsModule.h"
#include "ui/patches/PatchSettingsProcessor.h"
#include "ui/patches/SlotMachineSelectorView.h"

#include <gtest/gtest.h>

namespace patch_settings_frames_test
{
    struct TopPanel : ::testing::Test
    {
        FrameDriver driver;
        std::shared_ptr<Processor2> held;
        PatchSettingsModule* module = nullptr;

        void SetUp() override
        {
            AcceptAgreement();
            driver.AwaitStartupPatch();
            driver.FeedAudio (true);
            driver.Frames (4);
            std::string error;
            ASSERT_TRUE (itf().LoadPatch ("", error)) << error;  // the default rack, top panel included
            driver.Frames (4);
            held = itf().GetEngine().GetPlayer (0)->GetProcessor (34);
            auto* processor = dynamic_cast<PatchSettingsProcessor*> (held.get());
            ASSERT_NE (processor, nullptr) << "slot 34 holds the patch settings module";
            module = &processor->Module();
        }
        StrandelInterface& itf() { return driver.processor.GetInterface(); }
        VoderirEngine& engine() { return itf().GetEngine(); }
        // The sprite of this frame that shows the texture.
        const Sprite* Showing (const Texture* texture)
        {
            for (const auto& p : driver.pages)
                for (const Sprite& s : p.sprites)
                    if (s.texture == texture)
                        return &s;
            return nullptr;
        }
        const Sprite* ShowingText (const char* text)
        {
            for (const auto& p : driver.pages)
                for (const Sprite& s : p.sprites)
                    if (s.texture != nullptr && s.texture->ContainsText (text))
                        return &s;
            return nullptr;
        }
        template <typename Condition>
        bool FramesUntil (Condition done, int limit = 400)
        {
            for (int i = 0; i < limit && ! done(); ++i)
            {
                driver.Frame();
                FrameDriver::Pump (5);  // the interface's timers run the queued commands
            }
            return done();
        }
        Texture* PlayFace() { return module->GetParameterTexture (PatchSettingsModule::kPlay); }
        Texture* TempoFace() { return module->GetParameterTexture (PatchSettingsModule::kBPM); }
    };

    TEST_F (TopPanel, SpaceSwitchesTheTransportAndTheLampFollowsIt)
    {
        ASSERT_EQ (engine().GetPlayHeadInfo().playing, 0);
        driver.main.KeyPressed (JuceKey (' ', 0, ' '));
        ASSERT_TRUE (FramesUntil ([&] { return engine().GetPlayHeadInfo().playing != 0; }));
        EXPECT_TRUE (FramesUntil ([&] { const Sprite* s = Showing (PlayFace()); return s != nullptr && s->meter == 1.0f; }));
        driver.main.KeyPressed (JuceKey (' ', 0, ' '));
        EXPECT_TRUE (FramesUntil ([&] { return engine().GetPlayHeadInfo().playing == 0; }));
        EXPECT_TRUE (FramesUntil ([&] { const Sprite* s = Showing (PlayFace()); return s != nullptr && s->meter == 0.0f; }));
    }

    TEST_F (TopPanel, TheTempoSelectorSetsAndFollowsTheEngineTempo)
    {
        driver.Frame();
        const Sprite* tempo = Showing (TempoFace());
        ASSERT_NE (tempo, nullptr);
        const Sprite at = *tempo;
        ASSERT_EQ (engine().tempo.load(), 120);
        driver.MoveTo ((int) (at.xx + at.ww / 2), (int) (at.yy + at.hh / 2));
        driver.Press();
        driver.Frame();
        // One item per selector height: twenty items up is 140.
        const int target = -(int) std::lround (20.0 * at.hh);
        for (int dy = 0; dy > target;)
        {
            dy = std::max (target, dy - 7);
            driver.DragBy (0, dy);
            driver.Frame();
        }
        driver.Frames (40);  // held still: the fling dies down
        driver.Release();
        EXPECT_TRUE (FramesUntil ([&] { return engine().tempo.load() == 140; }, 200)) << engine().tempo.load();
        // Set elsewhere: the selector follows.
        engine().tempo = 95;
        EXPECT_TRUE (FramesUntil ([&] { return module->GetBPMSelector().SelectedIndex() == 95; }));
    }

    TEST_F (TopPanel, AClickOpensTheTempoListAndAChoiceThereSetsTheTempo)
    {
        driver.Frame();
        const Sprite* tempo = Showing (TempoFace());
        ASSERT_NE (tempo, nullptr);
        driver.ClickAt ((int) (tempo->xx + tempo->ww / 2), (int) (tempo->yy + tempo->hh / 2));
        driver.Frame();  // the click is drawn: the flag is up
        ASSERT_TRUE (FramesUntil ([&] { return driver.TopAs<SlotMachineSelectorView>() != nullptr; }, 3));
        auto* list = driver.TopAs<SlotMachineSelectorView>();
        EXPECT_EQ (list->NumItems (0), 301);
        EXPECT_FALSE (list->ItemChosen (90, 0));
        EXPECT_EQ (engine().tempo.load(), 90);
        driver.Frames (3);
        EXPECT_EQ (module->GetBPMSelector().SelectedIndex(), 90);
    }

    TEST_F (TopPanel, TheScanPromptRebuildsTheListsAndThenTheDisplayOpensThePatchBrowser)
    {
        auto clickDisplay = [&] {
            driver.Frame();
            const Sprite* display = ShowingText (module->GetDisplayLabel().c_str());
            ASSERT_NE (display, nullptr) << module->GetDisplayLabel();
            driver.ClickAt ((int) (display->xx + display->ww / 2), (int) (display->yy + display->hh / 2));
        };
        // No list built yet: the prompt, whose click rebuilds the lists from the result files.
        if (module->GetDisplayLabel() == PatchSettingsModule::kScanPrompt)
        {
            clickDisplay();
            ASSERT_TRUE (FramesUntil ([&] { return module->GetDisplayLabel() != PatchSettingsModule::kScanPrompt; }, 1000));
            EXPECT_FALSE (itf().IsScanningPlugins()) << "no scanner was started";
        }
        clickDisplay();
        EXPECT_TRUE (FramesUntil ([&] { return driver.TopAs<PatchSelectorView>() != nullptr; }, 5)) << module->GetDisplayLabel();
    }

    TEST_F (TopPanel, TempoAndRowsComeBackWithTheSavedPatch)
    {
        module->GetBPMSelector().DoAction (96);
        module->GetRowsSelector().DoAction (2);
        driver.Frames (2);
        const juce::File patch = itf().GetPatchesFolder().getChildFile ("Top panel.patch");
        ASSERT_TRUE (itf().SavePatchFile (patch));
        std::string error;
        ASSERT_TRUE (itf().LoadPatch ("", error)) << error;
        engine().tempo = 120;
        driver.Frames (2);
        ASSERT_EQ (itf().currentPatch.rackRows.load(), 2) << "the default rack's rows";
        ASSERT_TRUE (itf().LoadPatch (patch.getFullPathName().toStdString(), error)) << error;
        driver.Frames (2);
        EXPECT_EQ (engine().tempo.load(), 96);
        EXPECT_EQ (itf().currentPatch.rackRows.load(), 3);
        patch.deleteFile();
    }
}
