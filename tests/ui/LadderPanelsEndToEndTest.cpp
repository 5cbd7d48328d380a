// The ladder filters' panels in the real editor's rack, loaded from a saved patch: the VA Ladder
// shows its header, the ZAVE Filter none, and each of the ZAVE's three knobs dragged with pointer
// events moves only its own parameter on the audio side, to the end of its range.
#include "FirstRunFolders.h"
#include "support/FrameDriver.h"

#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/ModuleHostProcessor.h"
#include "modules/synths/WernerMoogModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

namespace
{
    constexpr int kLadderSlot = 12, kZaveSlot = 13;

    // Every helper here works on player 0, the one whose slots and layout the test fills.
    VoderirPlayer& PlayerOf (FrameDriver& driver) { return *driver.processor.GetInterface().GetEngine().GetPlayer (0); }

    // A slot's panel in the last frame: its widgets and whether a drawn texture holds the text.
    struct Panel
    {
        // Keyed by parameter number; since emplace keeps the first entry, a second widget for the
        // same parameter would not replace it.
        std::map<int, Sprite> widgets;
        // Answers only for texts that were passed to PanelOf; any other text gives false even if
        // the panel draws it.
        bool HoldsText (const char* text) const { return std::find (texts.begin(), texts.end(), text) != texts.end(); }
        std::vector<std::string> texts;
    };
    // Copies what it needs while holding the player's lock and then the module's, so the result
    // stays usable after both are released. A slot without a ModuleHostProcessor gives an empty
    // panel. A text found in several sprites is pushed several times, which HoldsText does not
    // mind.
    Panel PanelOf (FrameDriver& driver, int slot, std::initializer_list<const char*> texts)
    {
        Panel p;
        const juce::ScopedLock held (PlayerOf (driver).GetPlayerLock());
        auto m = std::dynamic_pointer_cast<ModuleHostProcessor> (driver.processor.GetInterface().GetSlotProcessor (slot));
        if (m == nullptr)
            return p;
        const juce::ScopedLock panel (m->GetLock());
        for (const WidgetRecord& w : m->GetModuleAPI().GetWidgets())
            p.widgets.emplace (w.parameter, w.sprite);
        for (const Sprite& s : m->GetModuleAPI().GetDrawList())
            for (const char* text : texts)
                if (s.kind == Sprite::quad && s.texture != nullptr && s.texture->ContainsText (text))
                    p.texts.push_back (text);
        return p;
    }
}

TEST (LadderPanelsEndToEnd, TheLadderShowsItsHeaderAndEveryZaveKnobMovesOnlyItsOwnParameter)
{
    AcceptAgreement();
    FrameDriver driver;
    driver.AwaitStartupPatch();
    driver.FeedAudio (true);
    driver.Frames (3);
    StrandelInterface& itf = driver.processor.GetInterface();
    VoderirPlayer& player = PlayerOf (driver);
    std::string error;
    ASSERT_EQ (itf.CreateModule (error, kLadderSlot, "VA Ladder", LoadData(), false), "");
    ASSERT_EQ (itf.CreateModule (error, kZaveSlot, "ZAVE Filter", LoadData(), false), "");
    {
        // The lock spans the whole rebuild up to PublishLayout, so no other holder of it meets the
        // tree between ClearChildren and the finished chain.
        const juce::ScopedLock held (player.GetPlayerLock());
        RackLayoutNode& root = player.GetLayout();
        root.ClearChildren();
        root.InsertChild (0).SetValue ((int) player.GetSlotInfo (VoderirPlayer::kTrackerSlot)->hostId.load());
        RackLayoutNode& chain = root.InsertChild (1);
        // Inserting at the current child count appends, so the chain runs slot 5, then 12, then
        // 13.
        for (int slot : { 5, kLadderSlot, kZaveSlot })
            chain.InsertChild (chain.GetNumChildren()).SetValue ((int) player.GetSlotInfo (slot)->hostId.load());
        player.PublishLayout();
    }
    const juce::File patch = itf.GetPatchesFolder().getChildFile ("Ladders.patch");
    ASSERT_TRUE (itf.SavePatchFile (patch));
    ASSERT_TRUE (itf.LoadPatch (patch.getFullPathName().toStdString(), error)) << error;
    driver.Frames (6);

    const Panel ladder = PanelOf (driver, kLadderSlot, { "VA Ladder" });
    EXPECT_TRUE (ladder.HoldsText ("VA Ladder")) << "the header's title";
    EXPECT_TRUE (ladder.widgets.empty()) << "no knobs, no power switch";

    const Panel zave = PanelOf (driver, kZaveSlot, { "ZAVE Filter", "..." });
    // This means something only because "ZAVE Filter" is among the texts asked for in the call
    // above.
    EXPECT_FALSE (zave.HoldsText ("ZAVE Filter")) << "no header";
    EXPECT_TRUE (zave.HoldsText ("...")) << "the knob faces";
    ASSERT_EQ (zave.widgets.size(), 3u);
    for (int parameter : { WernerMoogModule::kDrive, WernerMoogModule::kCutoff, WernerMoogModule::kDamping })
    {
        ASSERT_EQ (zave.widgets.count (parameter), 1u) << parameter;
        // Taken afresh for each parameter, so the pointer goes to where the knob stands after the
        // previous drag.
        const Sprite knob = PanelOf (driver, kZaveSlot, {}).widgets.at (parameter);
        // These are the live values, which change during the drag; the 24 doubles copied below are
        // what they are compared with afterwards.
        const ModulationDesc* audio = player.GetProcessModulations (kZaveSlot);
        std::vector<double> before;
        for (int i = 0; i < 24; ++i)
            before.push_back (audio[i].Value());
        driver.MoveTo ((int) (knob.xx + knob.ww / 2.0f), (int) (knob.yy + knob.hh / 2.0f));
        driver.Press();
        driver.Frame();
        // Far more travel than the 0 to 1 range needs, so the value has to stop exactly at 1.0.
        driver.DragBy (0, -4000);
        driver.Frame();
        driver.Release();
        driver.Frames (3);
        // Knobs dragged in earlier rounds already stand at 1.0 in the copy, so this also checks
        // that a later drag leaves them there.
        for (int i = 0; i < 24; ++i)
            EXPECT_EQ (audio[i].Value(), i == parameter ? 1.0 : before[(size_t) i]) << "dragging " << parameter << ", " << i;
    }
    patch.deleteFile();
}
