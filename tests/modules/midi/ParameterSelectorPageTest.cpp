// The knob assignment page of the hosted plug-in modules: its three lists over a test plug-in's
// groups and parameters (or none), the choices that bind a knob slot, and learning a control the
// user touches in the plug-in's editor.
#include "MidiOutputPanels.h"
#include "TestParameters.h"

#include "modules/midi/ExternalVSTModule.h"
#include "modules/midi/MIDIOutputModule.h"
#include "modules/midi/ParameterLearning.h"
#include "modules/midi/ParameterSelectorView.h"

#include <gtest/gtest.h>

#include <thread>

using namespace midi_tests;
using namespace midi_panel_tests;

namespace parameter_selector_page_test
{
using Page = ExternalVSTModule::ParameterSelectorView;

// Root: "Volume"; "Filter": "Cutoff", "Resonance Amount", "Envelope": "Attack"; "Amp": "Gain".
void AddTree(RecordingPlugin& plugin)
{
    // JUCE numbers the parameters depth first as they are added: Volume 0, Cutoff 1, Resonance
    // Amount 2, Attack 3, Gain 4. The tests below rely on these indexes, so a parameter inserted
    // here shifts their expected bindings.
    plugin.addHostedParameter(Parameter("Volume", 0.8f));
    auto envelope = std::make_unique<juce::AudioProcessorParameterGroup>("env", "Envelope", "|");
    envelope->addChild(Parameter("Attack"));
    auto filter = std::make_unique<juce::AudioProcessorParameterGroup>("filter", "Filter", "|");
    filter->addChild(Parameter("Cutoff", 0.4f));
    filter->addChild(Parameter("Resonance Amount", 0.6f));
    // Goes in after the filter's own parameters, so Attack takes index 3. The move hands the
    // subgroup over to its parent.
    filter->addChild(std::move(envelope));
    plugin.addHostedParameterGroup(std::move(filter));
    auto amp = std::make_unique<juce::AudioProcessorParameterGroup>("amp", "Amp", "|");
    amp->addChild(Parameter("Gain"));
    plugin.addHostedParameterGroup(std::move(amp));
}

// The module works on a plain pointer to plugin, and the loop on api. Members are destroyed in
// reverse order, so plugin has to stay declared before module, and api before everything else.
struct PageRig
{
    PanelAPI api;
    RecordingPlugin plugin { 2 };
    std::unique_ptr<ExternalVSTModule> module;
    TestRenderLoop loop { api };
    MouseState mouse;

    explicit PageRig(bool withTree = true)
    {
        if (withTree)
            AddTree(plugin);
        module = std::make_unique<ExternalVSTModule>(api, &plugin, 2, 2, true, true, LoadData {});
        Publish(api);
    }
    Page& Open(int slot)
    {
        // The new page is the loop's last view, so it must be fetched before another view is
        // opened over it.
        module->OpenAssignmentPage(slot, loop);
        loop.CollectClosedViews();
        return *dynamic_cast<Page*>(loop.GetView(int(loop.GetViewCount()) - 1));
    }
    // Frames until the page closes (false) or the bound runs out (true).
    int FramesUntilClosed(Page& page, int bound)
    {
        std::vector<KeyEvent> keys;
        // Drives the page directly, without keys, and raises the frame count by hand because the
        // loop itself does not run here.
        for (int frame = 0; frame < bound; ++frame)
        {
            const bool stays = page.Update(Sprite(1000, 700), mouse, keys);
            loop.RaiseFrameCount();
            if (!stays)
                return frame;
        }
        // The result is the zero-based frame in which Update first returned false, or -1 if the
        // page outlasted all the frames. A result of 0 means that it closed at its first update.
        return -1;
    }
};
}
using namespace parameter_selector_page_test;

TEST(ParameterSelectorPage, ListsGroupsDirectParametersAndControllersAndBindsWhatIsChosen)
{
    PageRig rig;
    Page& page = rig.Open(2);
    EXPECT_EQ(rig.module->AssigningSlot(), 2);
    EXPECT_EQ(page.NumItems(0), 3) << "learn and two groups";
    EXPECT_EQ(page.NumItems(1), 1) << "the tree's own parameter";
    EXPECT_EQ(page.NumItems(2), 128);

    // The arguments are the item and then the list: 0 for learning and the groups, 1 for
    // parameters, 2 for controllers. True means that the page stays open for a further choice.
    EXPECT_TRUE(page.ItemChosen(0, 0)) << "learning stays open";
    ASSERT_EQ(rig.api.commands.size(), 1u);
    EXPECT_EQ(rig.api.commands[0].kind, 0) << "and opens the editor";
    // Learning is item 0, so the groups start at item 1, and this picks Filter. Its list holds
    // Cutoff and Resonance Amount, while Attack belongs to Envelope.
    EXPECT_TRUE(page.ItemChosen(1, 0));
    EXPECT_EQ(page.NumItems(1), 2) << "the group's direct parameters, not its subgroup's";

    // False says that the page is finished, but the loop does not collect it here, so the same
    // page can take the choices that follow.
    EXPECT_FALSE(page.ItemChosen(0, 2));
    EXPECT_FALSE(rig.module->HasKnob(2)) << "\"-\" binds nothing";
    EXPECT_FALSE(page.ItemChosen(1, 1));
    EXPECT_EQ(rig.module->KnobLabel(2), "Resonance ") << "cut to 10";
    // The item was number 1 in the Filter list, but the binding counts over the whole plug-in,
    // where Volume and Cutoff come first.
    EXPECT_EQ(rig.module->Binding(2), 2) << "the parameter's own index";
    // Binding also takes over the parameter's current value, here the 0.6 given in AddTree.
    EXPECT_FLOAT_EQ(float(rig.api.GetRenderModulations(0)[12].Value()), 0.6f);
    EXPECT_FALSE(page.ItemChosen(7, 2));
    EXPECT_EQ(rig.module->KnobLabel(2), "CC 7");
    // A controller is bound as its negated number, which keeps CC 7 (-7) apart from parameter 7.
    EXPECT_EQ(rig.module->Binding(2), -7);
}

TEST(ParameterSelectorPage, WithoutAPluginOnlyLearningAndTheControllersAreOffered)
{
    PanelAPI api;
    VoderirEngine engine { nullptr };
    FakePorts ports;
    MIDIOutputModule output(api, engine, LoadData {}, ports);
    TestRenderLoop loop(api);
    output.OpenAssignmentPage(0, loop);
    loop.CollectClosedViews();
    auto* page = dynamic_cast<Page*>(loop.GetView(0));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->NumItems(0), 1);
    EXPECT_EQ(page->NumItems(1), 0);
    EXPECT_EQ(page->NumItems(2), 128);
    std::vector<KeyEvent> keys;
    MouseState mouse;
    EXPECT_TRUE(page->Update(Sprite(1000, 700), mouse, keys));
}

TEST(ParameterSelectorPage, AGestureFromAnotherThreadBindsItsParameterWithinOneHundredFrames)
{
    PageRig rig;
    Page& page = rig.Open(1);
    auto* gain = rig.plugin.getParameters()[4];
    // JUCE calls the listeners on the thread that begins the gesture. The join makes sure that the
    // report is in before the first frame, so the page must pick it up in a later Update on the
    // test's thread.
    std::thread([gain] { gain->beginChangeGesture(); }).join();
    const int closedAt = rig.FramesUntilClosed(page, 150);
    // Checked first, because the -1 of a page that never closed would also pass the upper bound.
    ASSERT_GE(closedAt, 0);
    EXPECT_LE(closedAt, 100);
    EXPECT_EQ(rig.module->KnobLabel(1), "Gain");
    EXPECT_EQ(rig.module->Binding(1), 4);
    // JUCE's debug builds assert when a parameter is destroyed in the middle of a gesture, so it
    // is ended before the rig goes.
    gain->endChangeGesture();

}

TEST(ParameterSelectorPage, GesturesForMissingIndexesBindNothingAndAClosedHoldEndsThePage)
{
    // The tree ends at index 4, so 5 is the first one past it. The -3 has the form of a controller
    // binding and must not turn into CC 3.
    for (int index : { 5, 999, -3 })
    {
        PageRig rig;
        Page& page = rig.Open(0);
        ASSERT_NE(rig.module->LearningHold(), nullptr);
        rig.module->LearningHold()->parameterGestureChanged(index, true); // what a hostile plug-in may send
        const int closedAt = rig.FramesUntilClosed(page, 150);
        if (index >= 0)
            EXPECT_LE(closedAt, 100) << index;
        EXPECT_FALSE(rig.module->HasKnob(0)) << index;
    }
    PageRig rig;
    Page& page = rig.Open(0);
    rig.module->CloseLearning(); // as the hosting processor does before it frees the plug-in
    EXPECT_EQ(rig.FramesUntilClosed(page, 2), 0);
}
