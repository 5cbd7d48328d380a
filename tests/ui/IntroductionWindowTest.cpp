// A new user's first start of the standalone program, end to end in a window on the X server with
// the server's own pointer events: the agreement is scrolled to its end with the wheel and
// accepted, the program loads "INTRODUCTION" into a 1152 x 720 window, the registered widgets of
// the Test Synth and the Transposer's power switch are dragged and clicked and the processing
// table follows, and a right-button drag over the rows scrolls the rack until the Poly Tuner is
// whole in the window. A screenshot of every step is kept under build/artefacts.
#include "FirstRunFolders.h"
#include "PlacedPanels.h"
#include "render/EditorWindow.h"
#include "render/XTestPointer.h"
#include "support/ProcessorAudioFeed.h"

#include "app/InterfaceCommand.h"
#include "modules/framework/ChainModule.h"
#include "render/IntroductionPatch.h"
#include "render/Texture.h"
#include "ui/EULAView.h"
#include "ui/rack/ModulesView.h"
#include "ui/rack/Rack.h"

#include <gtest/gtest.h>

#include <chrono>

#include <map>
#include <string>

namespace
{
    constexpr int chainSlot = 5, transposerSlot = 7, testSynthSlot = 10, polyTunerSlot = 11, gainSlot = 12;
    constexpr int powerSwitch = 7;

    struct Introduction
    {
        XTestPointer pointer;
        EditorWindow window { EditorWindow::Corner::topLeft, juce::AudioProcessor::wrapperType_Standalone, 1152, 720 };
        StrandelInterface& itf = window.processor->GetInterface();
        // The program offers the patch once per process: an earlier test of this program took it.
        const bool offeredBefore = IntroductionPatch::WasQueued();

        void MoveTo (juce::Point<float> frame)
        {
            const juce::Point<int> at = window.FrameOnScreen (frame.x, frame.y);
            pointer.MoveTo (at.x, at.y);
            window.WaitFrames (2);
        }
        // Pressed at one point of the frame, moved in steps to another and released there.
        void Drag (juce::Point<float> from, juce::Point<float> to, unsigned int button, int steps = 10)
        {
            MoveTo (from);
            pointer.Press (button);
            window.WaitFrames (2);
            for (int i = 1; i <= steps; ++i)
                MoveTo (from + (to - from) * ((float) i / (float) steps));
            pointer.Release (button);
            window.WaitFrames (3);
        }
        void ClickAt (juce::Point<float> frame)
        {
            MoveTo (frame);
            pointer.Click();
            window.WaitFrames (3);
        }
        template <typename Read>
        Read OnRenderThread (std::function<Read (MainComponent&)> read)
        {
            Read value {};
            window.OnRenderThread ([&] (MainComponent& loop) { value = read (loop); });
            return value;
        }
        // The chain view's horizontal scroller, copied on the render thread.
        VoderirModule::Scroller RackScroller()
        {
            return OnRenderThread<VoderirModule::Scroller> ([] (MainComponent& loop) {
                auto* rack = dynamic_cast<Rack*> (loop.GetView (0));
                auto* view = rack != nullptr ? dynamic_cast<ModulesView*> (rack->GetChild()) : nullptr;
                return view != nullptr ? view->GetHorizontalScroller() : VoderirModule::Scroller {};
            });
        }
        // The window at the given pointer position, fed audio as by a device.
        void Show()
        {
            const juce::Point<int> middle = window.OnScreen (0.5f, 0.5f);
            pointer.MoveTo (middle.x, middle.y);
            window.Show();
            window.WaitFrames (3);
        }
        // The program's own start patch, with every panel drawn.
        bool AwaitIntroduction()
        {
            const auto loaded = [&] {
                return itf.currentPatch.currentPatchPath == "INTRODUCTION" && itf.IsCommandQueueIdle()
                       && PlacedPanels (itf).count (polyTunerSlot) == 1;
            };
            if (offeredBefore)
                QueueIntroduction();
            // The program offers its own load once, when nothing else is loading; on a loaded
            // machine the first audio's rate change can take that moment, so ask again.
            else if (! GLWindow::WaitFor (loaded, 20.0))
                QueueIntroduction();
            return GLWindow::WaitFor (loaded) && window.WaitFrames (5);
        }
        void QueueIntroduction()
        {
            auto* load = new LoadPatchCommand (IntroductionPatch::name);
            load->itf = &itf;
            itf.PushCommand (StrandelInterface::Queue::B, load);
        }
        // Whether a slot's panel drew, in the last frame, a texture holding the text inside the window.
        bool PanelShows (int slot, const std::string& text)
        {
            auto module = std::dynamic_pointer_cast<ModuleHostProcessor> (itf.GetSlotProcessor (slot));
            if (module == nullptr)
                return false;
            const juce::ScopedLock held (*itf.GetModuleAPI().GetPlayerLock());
            const juce::ScopedLock panelLock (module->GetLock());
            for (const Sprite& s : module->GetModuleAPI().GetDrawList())
                if (s.kind == Sprite::quad && s.texture != nullptr && s.texture->ContainsText (text.c_str())
                    && s.xx >= 0.0f && s.xx + s.ww <= (float) window.Width())
                    return true;
            return false;
        }
        bool TopPageShows (const char* text)
        {
            return OnRenderThread<bool> ([text] (MainComponent& loop) {
                View* top = loop.GetView ((int) loop.GetViewCount() - 1);
                if (top == nullptr)
                    return false;
                for (const Sprite& s : top->GetDrawList())
                    if (s.kind == Sprite::quad && s.texture != nullptr && s.texture->ContainsText (text))
                        return true;
                return false;
            });
        }
        // A point over the rows that no widget of any panel covers, as far right as can be, so that a
    // drag to the left stays on the screen.
        juce::Point<float> FreePointInRows (const std::map<int, PlacedPanel>& panels)
        {
            const PlacedPanel& any = panels.begin()->second;
            for (float y = any.box.getY() + 10.0f; y < any.box.getBottom(); y += 7.0f)
                for (float x = (float) window.Width() - 10.0f; x > (float) window.Width() * 0.5f; x -= 7.0f)
                {
                    bool free = true;
                    for (const auto& [slot, panel] : panels)
                        for (const WidgetRecord& w : panel.widgets)
                            free = free && ! juce::Rectangle<float> (w.sprite.xx, w.sprite.yy, w.sprite.ww, w.sprite.hh)
                                                 .expanded (4.0f)
                                                 .contains (x, y);
                    if (free)
                        return { x, y };
                }
            ADD_FAILURE() << "every point of the rows is a widget";
            return {};
        }
    };
}

TEST (IntroductionWindow, TheAgreementIsAcceptedThenTheTransposerSwitchedAndTheRackScrolledToThePolyTuner)
{
    if (! GLWindow::HasDisplay())
        GTEST_SKIP() << "no display (run under xvfb-run)";
    ForgetFirstRun();
    GLWindow::Desktop().createDirectory();
    Introduction run;
    ASSERT_TRUE (run.pointer.IsAvailable()) << "the X server's XTEST extension and libXtst are needed";
    ASSERT_NE (run.window.root, nullptr);
    ASSERT_EQ (run.window.Width(), 1152);
    ASSERT_EQ (run.window.Height(), 720);
    ProcessorAudioFeed feed (*run.window.processor);
    run.Show();

    // The agreement, wheeled to its end, and its button.
    ASSERT_TRUE (run.OnRenderThread<bool> ([] (MainComponent& loop) {
        return loop.GetViewCount() == 1 && dynamic_cast<EULAView*> (loop.GetView (0)) != nullptr;
    }));
    EXPECT_TRUE (run.window.Shot ("introduction-1-agreement.png").isValid());
    // Bounded by time, not by notches: on a loaded machine the server may merge or delay wheel steps.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (90);
    while (! run.TopPageShows ("I ACCEPT") && std::chrono::steady_clock::now() < giveUp)
    {
        for (int i = 0; i < 4; ++i)
            run.pointer.WheelDown();
        run.window.WaitFrames (3);
    }
    ASSERT_TRUE (run.TopPageShows ("I ACCEPT"));
    EXPECT_TRUE (run.window.Shot ("introduction-2-agreement-end.png").isValid());
    run.ClickAt ({ 0.5f * 1152.0f, 0.94f * 720.0f });
    ASSERT_TRUE (GLWindow::WaitFor ([] { return Marker().loadFileAsString().startsWith ("EULA accepted "); }));

    ASSERT_TRUE (run.AwaitIntroduction());
    EXPECT_TRUE (run.window.Shot ("introduction-3-rack.png").isValid());
    std::map<int, PlacedPanel> panels = PlacedPanels (run.itf);
    ASSERT_EQ (panels.count (transposerSlot), 1u);
    EXPECT_GT (panels[polyTunerSlot].box.getRight(), 1152.0f) << "the rack is wider than the window";
    EXPECT_TRUE (run.PanelShows (chainSlot, ChainModule::ChildLabel ("Gain"))) << "the chain's button for its Gain";

    // The Transposer's power switch, clicked: the switch turns over on the audio side.
    const WidgetRecord* power = FindPanelWidget (panels[transposerSlot], powerSwitch);
    ASSERT_NE (power, nullptr) << "the Transposer registers its power switch";
    const bool wasOn = ProcessingValue (run.itf, transposerSlot, powerSwitch) > 0.5;
    run.ClickAt (Centre (power->sprite));
    EXPECT_TRUE (GLWindow::WaitFor (
        [&] { return (ProcessingValue (run.itf, transposerSlot, powerSwitch) > 0.5) != wasOn; }, 10.0));
    EXPECT_TRUE (run.window.Shot ("introduction-4-transposer-switched.png").isValid());

    // A right-button drag to the left over the rows, from a point no widget covers, farther than
    // the rack reaches: the rack rests at its right end with the Poly Tuner whole in the window.
    const juce::Point<float> grip = run.FreePointInRows (panels);
    const VoderirModule::Scroller range = run.RackScroller();
    ASSERT_LT (range.low, 0.0);
    run.Drag (grip, grip - juce::Point<float> (600.0f, 0.0f), XTestPointer::rightButton, 20);
    ASSERT_TRUE (run.window.WaitFrames (5));
    EXPECT_EQ (run.RackScroller().position, range.low);
    panels = PlacedPanels (run.itf);
    EXPECT_LE (panels[polyTunerSlot].box.getRight(), 1152.0f);
    EXPECT_GE (panels[polyTunerSlot].box.getX(), 0.0f);
    // The output Gain, whole in the window, shows its value on its knob.
    EXPECT_LE (panels[gainSlot].box.getRight(), 1152.0f);
    EXPECT_TRUE (run.PanelShows (gainSlot, "-3dB"));
    EXPECT_TRUE (run.window.Shot ("introduction-5-scrolled-to-poly-tuner.png").isValid());
}

// The Test Synth's knob column: every registered knob, dragged up and then far past its range,
// moves its value on the audio side and keeps it within the range.
TEST (IntroductionWindow, EveryTestSynthKnobDraggedMovesItsProcessingValueWithinItsRange)
{
    if (! GLWindow::HasDisplay())
        GTEST_SKIP() << "no display (run under xvfb-run)";
    AcceptAgreement();
    GLWindow::Desktop().createDirectory();
    Introduction run;
    ASSERT_TRUE (run.pointer.IsAvailable()) << "the X server's XTEST extension and libXtst are needed";
    ProcessorAudioFeed feed (*run.window.processor);
    run.Show();
    ASSERT_TRUE (run.AwaitIntroduction());
    const std::map<int, PlacedPanel> panels = PlacedPanels (run.itf);
    ASSERT_EQ (panels.count (testSynthSlot), 1u);
    const std::vector<WidgetRecord> knobs = panels.at (testSynthSlot).widgets;
    EXPECT_GE (knobs.size(), 4u) << "STRIKE, PRESSURE, BRIGHTNESS and GLIDE";
    for (const WidgetRecord& w : knobs)
    {
        SCOPED_TRACE (testing::Message() << "parameter " << w.parameter);
        const double before = ProcessingSetting (run.itf, testSynthSlot, w.parameter);
        const juce::Point<float> at = Centre (w.sprite);
        const juce::Point<float> down = before > 0.5 ? juce::Point<float> (0.0f, 60.0f) : juce::Point<float> (0.0f, -60.0f);
        run.Drag (at, at + down, XTestPointer::leftButton);
        EXPECT_TRUE (GLWindow::WaitFor (
            [&] { return ProcessingSetting (run.itf, testSynthSlot, w.parameter) != before; }, 10.0));
        run.Drag (at, { at.x, 2.0f }, XTestPointer::leftButton);
        GLWindow::WaitFor ([] { return false; }, 0.2);
        const double top = ProcessingSetting (run.itf, testSynthSlot, w.parameter);
        EXPECT_GE (top, 0.0);
        EXPECT_LE (top, 1.0);
    }
    EXPECT_TRUE (run.window.Shot ("introduction-6-test-synth-knobs-dragged.png").isValid());
}
