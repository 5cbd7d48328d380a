// The patch browser and the member selector over the real processor and interface, frames driven
// as the editor drives them: Return on the rack opens the browser, keys walk to a patch in a
// sub-folder and load it, and the next rack shows its chain; a chain member's selector page
// fills that member with a built-in module.
#include "FirstRunFolders.h"
#include "support/FrameDriver.h"
#include "support/JuceKeys.h"

#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/ChainModule.h"
#include "scanner/PluginSelectorView.h"
#include "ui/patches/PatchSelectorView.h"
#include "ui/rack/Rack.h"

#include <gtest/gtest.h>

namespace
{
    struct BrowserRack : ::testing::Test
    {
        FrameDriver driver;
        juce::File patch;

        void SetUp() override
        {
            AcceptAgreement();
            driver.AwaitStartupPatch();
            driver.FeedAudio (true);
            driver.Frames (3);
            std::string error;
            ASSERT_EQ (itf().CreateModule (error, 12, "Gain", LoadData(), false), "");
            {
                const juce::ScopedLock held (Player().GetPlayerLock());
                RackLayoutNode& root = Player().GetLayout();
                root.ClearChildren();
                root.InsertChild (0).SetValue ((int) Player().GetSlotInfo (VoderirPlayer::kTrackerSlot)->hostId.load());
                RackLayoutNode& chain = root.InsertChild (1);
                for (int slot : { 5, 12 })
                    chain.InsertChild (chain.GetNumChildren()).SetValue ((int) Player().GetSlotInfo (slot)->hostId.load());
                Player().PublishLayout();
            }
            patch = itf().GetPatchesFolder().getChildFile ("Picked/Set1/gain.patch");
            ASSERT_TRUE (patch.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (itf().SavePatchFile (patch));
            ASSERT_TRUE (itf().LoadPatch ("", error)) << error;  // the default rack
            driver.Frames (4);
        }
        void TearDown() override { itf().GetPatchesFolder().getChildFile ("Picked").deleteRecursively(); }

        StrandelInterface& itf() { return driver.processor.GetInterface(); }
        VoderirPlayer& Player() { return *itf().GetEngine().GetPlayer (0); }
        std::string SlotName (int slot)
        {
            const juce::ScopedLock held (Player().GetPlayerLock());
            const SlotInfo* info = Player().GetSlotInfo (slot);
            return info != nullptr ? info->name : std::string();
        }
        void Press (int code, juce::juce_wchar character = 0)
        {
            driver.main.KeyPressed (JuceKey (code, 0, character));
            driver.Frame();
        }
        template <typename Condition>
        bool FramesUntil (Condition done)
        {
            for (int i = 0; i < 1000 && ! done(); ++i)
            {
                driver.Frame();
                FrameDriver::Pump (5);
            }
            return done();
        }
    };
}

TEST_F (BrowserRack, ReturnOpensTheBrowserAndAChosenPatchLoadsIntoTheNextRack)
{
    ASSERT_NE (SlotName (12), "Gain");
    Press (juce::KeyPress::returnKey, '\r');
    driver.Frame();
    auto* browser = driver.TopAs<PatchSelectorView>();
    ASSERT_NE (browser, nullptr);
    Press ('P', 'p');
    EXPECT_EQ (browser->ChosenCategory(), "Picked");
    Press (juce::KeyPress::rightKey);
    Press (juce::KeyPress::rightKey);
    ASSERT_EQ (browser->Pane (2).size(), 1u);
    Press (juce::KeyPress::returnKey, '\r');
    ASSERT_TRUE (FramesUntil ([&] { return SlotName (12) == "Gain" && driver.TopAs<Rack>() != nullptr; }));
    EXPECT_EQ (driver.processor.GetInterface().currentPatch.currentPatchPath.find ("gain.patch") != std::string::npos, true);
    ASSERT_TRUE (FramesUntil ([&] { return driver.DrawnTextHolds ("Gain"); })) << "the new rack draws the chain";

    Press (juce::KeyPress::returnKey, '\r');
    driver.Frame();
    auto* again = driver.TopAs<PatchSelectorView>();
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->GetSelectedPane(), 2) << "it opens on the loaded patch";
}

TEST_F (BrowserRack, AMembersSelectorPageFillsTheMemberWithABuiltInModule)
{
    itf().ReloadPluginMetadata();  // the lists a finished scan leaves, built-in modules among them
    View* made = driver.main.OpenViewOfKind (ChainModule::kHeaderSelectorPage, 5 * 100 + 2);
    ASSERT_NE (made, nullptr);
    auto* page = dynamic_cast<HeaderPluginSelectorView*> (made);
    ASSERT_NE (page, nullptr);
    driver.main.OpenView (made);
    driver.Frame();
    int machines = -1;
    for (size_t i = 0; i < page->Pane (0).size(); ++i)
        if (page->Pane (0)[i].text == "MIDI MACHINES")
            machines = (int) i;
    ASSERT_TRUE (page->ItemChosen (machines, 0));
    int gain = -1;
    for (size_t i = 0; i < page->Pane (1).size(); ++i)
        if (page->Pane (1)[i].text == "Gain")
            gain = (int) i;
    ASSERT_GE (gain, 0);
    EXPECT_FALSE (page->ItemChosen (gain, 1));
    ASSERT_TRUE (FramesUntil ([&] {
        const juce::ScopedLock held (Player().GetPlayerLock());
        RackLayoutNode* chain = RackLayoutNode::FindParentOf (&Player().GetLayout(), Player().GetSlotInfo (5)->hostId.load());
        const RackLayoutNode* member = chain != nullptr ? chain->GetChild (2) : nullptr;
        const SlotInfo* info = member != nullptr && member->GetValue() != 0 ? Player().FindSlotInfo (member->GetValue()) : nullptr;
        return info != nullptr && info->name == "Gain";
    }));
}
