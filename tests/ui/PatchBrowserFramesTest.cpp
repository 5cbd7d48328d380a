// The patch browser and the member selector over the real processor and interface, frames driven
// as the editor drives them: Return on the rack opens the browser, keys walk to a patch in a
// sub-folder and load it, and the next rack shows its chain; a chain member's selector page
// fills that member with a built-in module (Gain, and the Flanger under EFFECTS, VELMORA); a rack
// without the top panel still opens the browser on Return and reloads byte for byte.
#include "FirstRunFolders.h"
#include "support/FrameDriver.h"
#include "support/JuceKeys.h"

#include "app/ByteBuffer.h"
#include "engine/RackLayoutNode.h"
#include "modules/framework/ArchiveFileTree.h"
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
        // The module at a position of the chain whose first member is slot 5; "" when none.
        std::string MemberName (int position)
        {
            const juce::ScopedLock held (Player().GetPlayerLock());
            RackLayoutNode* chain = RackLayoutNode::FindParentOf (&Player().GetLayout(), Player().GetSlotInfo (5)->hostId.load());
            const RackLayoutNode* member = chain != nullptr ? chain->GetChild (position) : nullptr;
            const SlotInfo* info = member != nullptr && member->GetValue() != 0 ? Player().FindSlotInfo (member->GetValue()) : nullptr;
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
    ASSERT_TRUE (FramesUntil ([&] { return MemberName (2) == "Gain"; }));
}

// From the lists the interface reads at its start, with no reload: EFFECTS, then VELMORA, lists
// the six effects reached only through their rows, and Flanger chosen fills the member.
TEST_F (BrowserRack, EffectsUnderVelmoraListTheRowOnlyEffectsAndTheFlangerFillsTheMember)
{
    for (int i = 0; i < 3; ++i)
        itf().RunTimerTick();
    View* made = driver.main.OpenViewOfKind (ChainModule::kHeaderSelectorPage, 5 * 100 + 2);
    auto* page = dynamic_cast<HeaderPluginSelectorView*> (made);
    ASSERT_NE (page, nullptr);
    driver.main.OpenView (made);
    driver.Frame();
    const auto find = [&] (int pane, const std::string& text) {
        for (size_t i = 0; i < page->Pane (pane).size(); ++i)
            if (page->Pane (pane)[i].text == text)
                return (int) i;
        return -1;
    };
    const int effects = find (0, "EFFECTS");
    ASSERT_GE (effects, 0);
    page->ItemChosen (effects, 0);
    const int velmora = find (1, "VELMORA");
    ASSERT_GE (velmora, 0) << "the built-in effects' maker";
    page->ItemChosen (velmora, 1);
    for (const char* name : { "Clean Drive", "Tube Amp", "Flanger", "Chorus", "VA Ladder", "ZAVE Filter" })
        EXPECT_GE (find (2, name), 0) << name;
    const int flanger = find (2, "Flanger");
    ASSERT_GE (flanger, 0);
    page->ItemChosen (flanger, 2);
    ASSERT_TRUE (FramesUntil ([&] { return MemberName (2) == "Flanger"; })) << "the member holds the Flanger";
}

// A rack without the top panel (its slot holds nothing) has no patch display to click: Return
// still opens the browser over it, and the patch reloads as it was, byte for byte.
TEST_F (BrowserRack, ARackWithoutTheTopPanelStillOpensTheBrowserOnReturnAndReloadsAsItWas)
{
    std::string error;
    ASSERT_TRUE (itf().LoadPatch (patch.getFullPathName().toStdString(), error)) << error;
    ASSERT_EQ (itf().CreateModule (error, 34, "", LoadData(), false), "") << error;
    const juce::File bare = patch.getSiblingFile ("bare.patch");
    ASSERT_TRUE (itf().SavePatchFile (bare));
    ASSERT_TRUE (itf().LoadPatch (bare.getFullPathName().toStdString(), error)) << error;
    ASSERT_TRUE (FramesUntil ([&] { return SlotName (12) == "Gain" && SlotName (34).empty() && driver.TopAs<Rack>() != nullptr; }));

    driver.Frames (5);  // the rack view rebuilt for the loaded patch
    Press (juce::KeyPress::returnKey, '\r');
    driver.Frame();
    EXPECT_NE (driver.TopAs<PatchSelectorView>(), nullptr) << "Return leads back to the browser";

    const juce::File again = patch.getParentDirectory().getChildFile ("again/bare.patch");  // its name is in the text
    ASSERT_TRUE (again.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (itf().SavePatchFile (again));
    const auto patchText = [] (const juce::File& file, const std::string& name) {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        auto archive = OpenCompressedArchive (bytes.getData(), bytes.getSize());
        ByteBuffer text;
        if (archive != nullptr)
            archive->ReadFile (name + ".patch", text);
        return text.ToString();
    };
    const std::string before = patchText (bare, "bare");
    ASSERT_NE (before.find ("host 34 : None"), std::string::npos) << before;
    EXPECT_EQ (patchText (again, "bare"), before) << "no top panel is added to the rack";
}
