// The rack of the standalone program's "INTRODUCTION" in a 1152 x 720 window, over the real
// processor and interface, with the pointer fed as the editor root's mouse handlers feed it from
// JUCE's events: the panels sit side by side as wide as measured, wider than the window; a
// right-button drag or a horizontal wheel over the rows reaches the Poly Tuner and comes back; the
// vertical wheel does not scroll the rack. Bad pointer input changes nothing it should not.
#include "FirstRunFolders.h"
#include "PlacedPanels.h"
#include "support/FrameDriver.h"

#include "app/InterfaceCommand.h"
#include "modules/effects/GainModule.h"
#include "render/EditorPointerInput.h"
#include "render/IntroductionPatch.h"
#include "ui/rack/ModulesView.h"
#include "ui/rack/Rack.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
    constexpr int windowWidth = 1152, windowHeight = 720;
    constexpr int chainSlots[] = { 1, 5, 7, 8, 10, 11, 12 };  // left to right, the output Gain last
    constexpr int transposerSlot = 7, powerSwitch = 7, polyTunerSlot = 11, outputGainSlot = 12;

    // The edit values but the keyboard's position, which follows the notes it is shown as they play.
    std::vector<double> ValuesPointerInputOwns (StrandelInterface& itf)
    {
        std::vector<double> values = EditValues (itf);
        values[(size_t) (33 * 100 + 1)] = 0.0;
        return values;
    }
    // One notch of a mouse wheel as JUCE reports it.
    constexpr float notch = 50.0f / 256.0f;

    struct IntroductionRack : ::testing::Test
    {
        std::unique_ptr<FrameDriver> driver;
        StrandelInterface* itf = nullptr;

        void SetUp() override
        {
            AcceptAgreement();
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
            driver = std::make_unique<FrameDriver>();
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
            itf = &driver->processor.GetInterface();
            driver->SetWindow (windowWidth, windowHeight);
            Load();
            driver->FeedAudio (true);
            driver->Frames (5);
            ASSERT_NE (View(), nullptr);
        }
        // What the editor root's first timer tick queues in the program, waited for to its end.
        void Load()
        {
            auto* load = new LoadPatchCommand (IntroductionPatch::name);
            load->itf = itf;
            itf->PushCommand (StrandelInterface::Queue::B, load);
            for (int waited = 0; waited < 20000 && ! (itf->IsCommandQueueIdle() && itf->currentPatch.currentPatchPath == IntroductionPatch::name); waited += 10)
                FrameDriver::Pump (10);
        }
        ModulesView* View()
        {
            auto* rack = driver->TopAs<Rack>();
            return rack != nullptr ? dynamic_cast<ModulesView*> (rack->GetChild()) : nullptr;
        }
        const VoderirModule::Scroller& Scroller() { return View()->GetHorizontalScroller(); }
        MainComponent& Loop() { return driver->main; }

        void MoveTo (juce::Point<float> p) { EditorPointerInput::Move (Loop(), 1.0f, p.x, p.y); }
        // Pressed, moved in steps of a frame each and released, as JUCE reports a drag.
        void Drag (juce::Point<float> from, juce::Point<float> by, bool right, int steps = 10)
        {
            MoveTo (from);
            driver->Frame();
            EditorPointerInput::Down (Loop(), right);
            driver->Frame();
            for (int i = 1; i <= steps; ++i)
            {
                const juce::Point<float> d = by * ((float) i / (float) steps);
                EditorPointerInput::Drag (Loop(), 1.0f, true, d.x, d.y);
                driver->Frame();
            }
            EditorPointerInput::Up (Loop(), right, true);
            driver->Frames (10);  // a fling past the end comes back
        }
        void Wheel (juce::Point<float> at, float deltaX, float deltaY, int notches)
        {
            MoveTo (at);
            for (int i = 0; i < notches; ++i)
            {
                EditorPointerInput::Wheel (Loop(), deltaX, deltaY);
                driver->Frame();
            }
            driver->Frames (3);
        }
        juce::Point<float> InRows() { return { 300.0f, 130.0f }; }  // over the Chain panel, off its widgets
    };
}

TEST_F (IntroductionRack, ThePanelsSitSideBySideAsWideAsMeasuredAndWiderThanTheWindow)
{
    const auto panels = PlacedPanels (*itf);
    const float unit = (float) windowHeight / 1.5f / 1.167f * 0.985f;  // a third of a width-3 panel's cell
    float right = 0.0f, widths = 0.0f;
    for (int slot : chainSlots)
    {
        SCOPED_TRACE (slot);
        ASSERT_EQ (panels.count (slot), 1u);
        const juce::Rectangle<float> box = panels.at (slot).box;
        EXPECT_GT (box.getX(), right) << "after the panel to its left";
        EXPECT_LT (box.getX(), right + 10.0f) << "with no more than the cell margins between them";
        right = box.getRight();
        widths += box.getWidth();
    }
    EXPECT_NEAR (widths / unit, 14.5f / 3.0f * 0.85f, 0.02f) << "widths 2, 2, 2, 2, 3, 2, 1.5 at the rack's scale";
    EXPECT_GT (right, (float) windowWidth);
    EXPECT_EQ (Scroller().high, 0.0);
    EXPECT_NEAR (Scroller().low, ((float) windowWidth - right) / (float) windowWidth, 0.01);
}

TEST_F (IntroductionRack, ARightDragOrAHorizontalWheelReachesThePolyTunerAndTheVerticalWheelScrollsNothing)
{
    const double low = Scroller().low;
    ASSERT_LT (low, 0.0);

    // The window's right edge shows that the rack goes on, until its right end is in view.
    const auto signs = [&] {
        int n = 0;
        for (const Sprite& s : View()->GetDrawList())
            if (s.texture == View()->GetMoreToTheRightSign() && s.ww > 0.0f)
            {
                EXPECT_NEAR (s.xx + s.ww, (float) windowWidth, 0.5f);
                ++n;
            }
        return n;
    };
    ASSERT_NE (View()->GetMoreToTheRightSign(), nullptr);
    EXPECT_EQ (signs(), 1);

    // Farther than the rack reaches: it stops at its right end.
    Drag (InRows(), { -800.0f, 4.0f }, true);
    EXPECT_EQ (Scroller().position, low);
    EXPECT_EQ (signs(), 0) << "nothing more lies to the right";
    auto tuner = PlacedPanels (*itf).at (polyTunerSlot).box;
    EXPECT_LE (tuner.getRight(), (float) windowWidth);
    EXPECT_GE (tuner.getX(), 0.0f);
    const auto last = PlacedPanels (*itf).at (outputGainSlot).box;
    EXPECT_LE (last.getRight(), (float) windowWidth);
    EXPECT_GT (last.getRight(), (float) windowWidth - 10.0f) << "the rack's right end at the window's";
    // And back to the left end, the drag starting on the output Gain's knob: a right press is the
    // rack's, and the knob keeps its value.
    const WidgetRecord* knob = FindPanelWidget (PlacedPanels (*itf).at (outputGainSlot), GainModule::kGain);
    ASSERT_NE (knob, nullptr);
    VoderirPlayer* player = itf->GetEngine().GetPlayer (0);
    const double gain = player->GetRenderModulations (outputGainSlot)[GainModule::kGain].Value();
    Drag (Centre (knob->sprite), { 800.0f, -40.0f }, true);
    EXPECT_EQ (Scroller().position, 0.0);
    EXPECT_EQ (player->GetRenderModulations (outputGainSlot)[GainModule::kGain].Value(), gain);

    // The vertical wheel over the rows belongs to the panels, not to the rack.
    Wheel (InRows(), 0.0f, -notch, 10);
    EXPECT_EQ (Scroller().position, 0.0);

    // A horizontal wheel, notch by notch.
    Wheel (InRows(), -notch, 0.0f, 1);
    EXPECT_LT (Scroller().position, 0.0);
    Wheel (InRows(), -notch, 0.0f, 10);
    EXPECT_EQ (Scroller().position, low);
    tuner = PlacedPanels (*itf).at (polyTunerSlot).box;
    EXPECT_LE (tuner.getRight(), (float) windowWidth);
    Wheel (InRows(), notch, 0.0f, 12);
    EXPECT_EQ (Scroller().position, 0.0);
}

TEST_F (IntroductionRack, PointerInputOutsideTheWidgetsOrPastTheirRangeChangesNothingElse)
{
    const std::vector<double> before = ValuesPointerInputOwns (*itf);

    // A left drag and clicks over the rows beside every widget, and outside the rows and the window.
    Drag (InRows(), { -300.0f, 0.0f }, false);
    for (juce::Point<float> at : { InRows(), juce::Point<float> (600.0f, 700.0f), juce::Point<float> (-50.0f, -50.0f),
                                   juce::Point<float> (5000.0f, 300.0f) })
    {
        MoveTo (at);
        EditorPointerInput::Down (Loop(), false);
        driver->Frame();
        EditorPointerInput::Up (Loop(), false, false);
        driver->Frames (2);
    }
    EXPECT_EQ (ValuesPointerInputOwns (*itf), before);
    EXPECT_EQ (Scroller().position, 0.0) << "a left drag does not scroll the rack";

    // The Transposer's power switch dragged from far beyond both ends of the window: it stays a
    // switch, and nothing else moves.
    const auto panels = PlacedPanels (*itf);
    const WidgetRecord* power = FindPanelWidget (panels.at (transposerSlot), powerSwitch);
    ASSERT_NE (power, nullptr);
    const juce::Point<float> at = Centre (power->sprite);
    VoderirPlayer* player = itf->GetEngine().GetPlayer (0);
    for (float by : { -5000.0f, 5000.0f })
    {
        SCOPED_TRACE (by);
        Drag (at, { by, by }, false);
        const double value = player->GetRenderModulations (transposerSlot)[powerSwitch].Value();
        EXPECT_TRUE (value == 0.0 || value == 1.0) << value;
        std::vector<double> now = ValuesPointerInputOwns (*itf), expected = before;
        expected[(size_t) (transposerSlot * 100 + powerSwitch)] = value;
        EXPECT_EQ (now, expected);
    }
}

TEST_F (IntroductionRack, ClicksAndDragsWhileThePatchLoadsAgainLeaveAFreshRack)
{
    const auto panels = PlacedPanels (*itf);
    const WidgetRecord* power = FindPanelWidget (panels.at (transposerSlot), powerSwitch);
    ASSERT_NE (power, nullptr);
    const juce::Point<float> at = Centre (power->sprite);
    const double fresh = itf->GetEngine().GetPlayer (0)->GetRenderModulations (transposerSlot)[powerSwitch].Value();
    const int serial = itf->currentPatch.patchSerial;

    auto* load = new LoadPatchCommand (IntroductionPatch::name);
    load->itf = itf;
    itf->PushCommand (StrandelInterface::Queue::B, load);
    for (int frame = 0; frame < 40 && ! (itf->IsCommandQueueIdle() && itf->currentPatch.patchSerial != serial); ++frame)
    {
        Drag (at, { 0.0f, -40.0f }, false, 2);
        Drag (InRows(), { -200.0f, 0.0f }, true, 2);
        MoveTo (at);
        EditorPointerInput::Down (Loop(), false);
        EditorPointerInput::Up (Loop(), false, false);
        driver->Frame();
    }
    Load();
    driver->Frames (5);
    ASSERT_NE (View(), nullptr) << "a rack for the new patch";
    EXPECT_NE (itf->currentPatch.patchSerial, serial);
    EXPECT_EQ (Scroller().position, 0.0) << "the new rack starts at its left end";
    EXPECT_EQ (PlacedPanels (*itf).count (polyTunerSlot), 1u);
    EXPECT_EQ (itf->GetEngine().GetPlayer (0)->GetRenderModulations (transposerSlot)[powerSwitch].Value(), fresh)
        << "the switch as the new patch has it";
}
