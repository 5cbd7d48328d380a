// A live track's region tempo list opened over the rack, and a patch load that frees the live
// track: the page closes with the rack and never reads the freed region selector. The panel's
// code, the page's and the selector's are built under AddressSanitizer here.
#include "engine/VoderirPlayer.h"
#include "modules/framework/ModuleHostProcessor.h"
#include "modules/looper/LooperModules.h"
#include "support/FrameDriver.h"
#include "ui/FirstRunFolders.h"
#include "ui/patches/SlotMachineSelectorView.h"
#include "ui/rack/Rack.h"

#include <gtest/gtest.h>

namespace
{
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

TEST (TrackSelectorAfterLoad, TheRegionListClosesWithTheRackAndReadsNoFreedTrack)
{
    AcceptAgreement();
    FrameDriver driver;
    StrandelInterface& itf = driver.processor.GetInterface();
    driver.AwaitStartupPatch();
    driver.FeedAudio (true);
    driver.Frames (3);

    constexpr int slot = 41;
    std::string error;
    ASSERT_EQ (itf.CreateModule (error, slot, "LiveTrack", LoadData {}, false), "") << error;
    std::shared_ptr<Processor2> held = itf.GetEngine().GetPlayer (0)->GetProcessor (slot);
    auto* processor = dynamic_cast<ModuleHostProcessor*> (held.get());
    ASSERT_NE (processor, nullptr);
    auto* track = dynamic_cast<TrackModule*> (processor->GetModule());
    ASSERT_NE (track, nullptr);
    {
        // The panel as the rack draws it: a drag release makes a region, its selector's click
        // asks for the list, the next drawing opens it.
        const juce::ScopedLock drawing (processor->GetLock());
        Sprite panel (800, 300);
        MouseState mouse;
        mouse.mx = 400, mouse.my = 100, mouse.dragging = 1, mouse.dx = 60, mouse.dy = 60, mouse.dragRelease = 1;
        track->DrawFrame (panel, mouse, KeyRecords {}, driver.main);
        ASSERT_EQ (track->Regions().size(), 1u);
        ASSERT_TRUE (track->Regions()[0].selector->OnClicked());
        MouseState still;
        track->DrawFrame (panel, still, KeyRecords {}, driver.main);
    }
    driver.Frames (3);
    ASSERT_NE (driver.TopAs<SlotMachineSelectorView>(), nullptr);

    {
        const juce::ScopedLock held (*itf.GetModuleAPI().GetPlayerLock());
        ASSERT_TRUE (itf.LoadPatch ("STRANDEL MINI", error)) << error;
    }
    held.reset();  // the last owner: the live track and its regions go now
    FramesUntil (driver, [&] { return driver.TopAs<SlotMachineSelectorView>() == nullptr; });
    driver.Frames (2);
    ASSERT_EQ (driver.Stack(), 1u);
    EXPECT_NE (driver.TopAs<Rack>(), nullptr) << "a new rack, without the page";
}
