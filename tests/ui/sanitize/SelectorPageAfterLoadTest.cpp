// A selector page that a module's panel opened over the rack, and a patch load that frees the
// module: the page closes with the rack and never reads the freed selector. The page's own code
// and the selector's are built under AddressSanitizer here, so a read of the freed module fails
// the program.
#include "engine/PluginManager.h"
#include "modules/framework/SlotMachineSelector.h"
#include "modules/framework/TestModule.h"
#include "support/FrameDriver.h"
#include "ui/FirstRunFolders.h"
#include "ui/patches/SlotMachineSelectorView.h"
#include "ui/rack/Rack.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    struct NameSelector : VoderirModule::SlotMachineSelector
    {
        int GetNumItems() override { return 40; }
        std::string GetItemName (int i) override { return "item " + std::to_string (i); }
    };

    struct SelectorModuleProcessor : TestModuleProcessor
    {
        using TestModuleProcessor::TestModuleProcessor;
        NameSelector selector;  // freed with the processor, as a module's own selector is
    };

    // Whether another thread could take the player lock now: the chain view only tries it.
    bool PlayerLockFree (StrandelInterface& itf)
    {
        bool free = false;
        std::thread ([&] {
            const juce::ScopedTryLock held (*itf.GetModuleAPI().GetPlayerLock());
            free = held.isLocked();
        }).join();
        return free;
    }

    // Frames with the message loop between them, until the condition holds (at most 5 s).
    template <typename Condition>
    void FramesUntil (FrameDriver& driver, Condition done)
    {
        for (int waited = 0; waited < 5000 && ! done(); waited += 20)
        {
            driver.Frame();
            FrameDriver::Pump (20);
        }
    }
}

TEST (SelectorPageAfterLoad, ClosesWithTheRackAndReadsNoFreedModule)
{
    AcceptAgreement();
    FrameDriver driver;
    StrandelInterface& itf = driver.processor.GetInterface();
    driver.AwaitStartupPatch();
    driver.FeedAudio (true);
    // The startup patch's loading holds the player lock for a while; the chain view must have
    // seen that patch before the next one comes.
    FramesUntil (driver, [&] { return PlayerLockFree (itf); });
    driver.Frames (3);

    constexpr int slot = 20;
    auto module = std::make_shared<SelectorModuleProcessor> (itf.GetModuleAPI(), itf.GetModuleAPI().MakeHostID (slot),
                                                             LoadData {});
    driver.main.OpenView (new SlotMachineSelectorView (module->GetModuleAPI(), module->selector, false));
    driver.Frames (3);
    ASSERT_NE (driver.TopAs<SlotMachineSelectorView>(), nullptr);

    {
        // A load replaces the rack under the player lock, and the old modules go with it.
        const juce::ScopedLock held (*itf.GetModuleAPI().GetPlayerLock());
        std::string error;
        ASSERT_TRUE (itf.LoadPatch ("STRANDEL MINI", error)) << error;
        module.reset();
    }
    FramesUntil (driver, [&] { return driver.TopAs<SlotMachineSelectorView>() == nullptr; });
    driver.Frames (2);
    ASSERT_EQ (driver.Stack(), 1u);
    EXPECT_NE (driver.TopAs<Rack>(), nullptr) << "a new rack, without the page";
}
