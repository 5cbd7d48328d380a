// A hosted plug-in's knob assignment page over the rack, and a patch load that frees the plug-in,
// its processor and its module while the page is open and a control in the plug-in's editor was
// just touched: the page closes with the rack and never reads the freed module or parameters.
// The page, the module and their processor are built under AddressSanitizer here.
#include "engine/PluginManager.h"
#include "modules/midi/ExternalVSTModule.h"
#include "modules/midi/ExternalVSTProcessor.h"
#include "modules/midi/ParameterSelectorView.h"
#include "modules/midi/RecordingPlugin.h"
#include "modules/midi/TestParameters.h"
#include "support/FrameDriver.h"
#include "ui/FirstRunFolders.h"
#include "ui/rack/Rack.h"

#include <gtest/gtest.h>

#include <thread>

namespace knob_page_after_load_test
{
template <typename Condition>
void FramesUntil(FrameDriver& driver, Condition done)
{
    for (int waited = 0; waited < 5000 && !done(); waited += 20)
    {
        driver.Frame();
        FrameDriver::Pump(20);
    }
}
}
using namespace knob_page_after_load_test;

TEST(KnobPageAfterLoad, ClosesWithTheRackAndTouchesNoFreedModuleOrParameter)
{
    AcceptAgreement();
    FrameDriver driver;
    StrandelInterface& itf = driver.processor.GetInterface();
    driver.AwaitStartupPatch();
    driver.FeedAudio(true);
    driver.Frames(3);

    auto plugin = std::make_unique<midi_tests::RecordingPlugin>(2);
    for (const char* name : { "Drive", "Tone", "Level" })
        plugin->addHostedParameter(midi_tests::Parameter(name));
    juce::AudioProcessorParameter* touched = plugin->getParameters()[1];
    constexpr int slot = 20;
    auto hosted = std::make_shared<ExternalVSTProcessor>(itf.GetModuleAPI(), itf.GetEngine(),
                                                         itf.GetModuleAPI().MakeHostID(slot), std::move(plugin), "",
                                                         "", "", LoadData {});
    auto* module = dynamic_cast<ExternalVSTModule*>(hosted->GetModule());
    ASSERT_NE(module, nullptr);
    module->OpenAssignmentPage(0, driver.main);
    driver.Frames(3);
    ASSERT_NE(driver.TopAs<ExternalVSTModule::ParameterSelectorView>(), nullptr);

    {
        // A load replaces the rack under the player lock; the hosted plug-in goes with it, right
        // after the user touched one of its controls.
        const juce::ScopedLock held(*itf.GetModuleAPI().GetPlayerLock());
        std::thread([touched] { touched->beginChangeGesture(); }).join();
        std::string error;
        ASSERT_TRUE(itf.LoadPatch("STRANDEL MINI", error)) << error;
        hosted.reset();
    }
    FramesUntil(driver, [&] { return driver.TopAs<ExternalVSTModule::ParameterSelectorView>() == nullptr; });
    driver.Frames(2);
    EXPECT_EQ(driver.TopAs<ExternalVSTModule::ParameterSelectorView>(), nullptr);
    EXPECT_NE(driver.TopAs<Rack>(), nullptr) << "a new rack, without the page";
}
