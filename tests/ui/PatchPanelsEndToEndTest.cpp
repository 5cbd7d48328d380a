// A rack of Gain, Mixer, Reverb, DX10 and JX10 loaded from a patch file into the real processor
// and interface, its frames driven as the editor drives them: every registered knob, fader and
// slider dragged with pointer events moves its own parameter on the audio side, a click on each
// reel picks another item, and the faces show their captions. Pointer events outside any widget,
// drags past a range and a click while a patch loads change nothing they should not.
#include "FirstRunFolders.h"
#include "support/FrameDriver.h"

#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/ModuleHostProcessor.h"
#include "modules/synths/BuiltInSynthModule.h"
#include "modules/synths/JX10SynthModule.h"
#include "ui/rack/Rack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace
{
    // Each test works the same way: it finds a slot by its module's name, takes the centre of a
    // sprite that the slot's panel registered or drew, and sends pointer events there through the
    // FrameDriver. PatchRack prepares the rack and holds the helpers for both ends: Widgets reads
    // the sprites on the panel side, Audio and Row read the values on the engine side. More frames
    // run between an event and the check of its effect, because the frames carry it through. The
    // last test reads the published layout instead of parameter values.
    constexpr std::pair<int, const char*> kModules[] = {
        { 12, "Gain" }, { 13, "Mixer" }, { 14, "Reverb" }, { 15, "DX10 FM Synth" }, { 16, "JX10 AM Synth" }
    };
    // Both ends are included, so the loops visit 30 slots. Tests look modules up by name in this
    // range instead of relying on the slot numbers in kModules, which were given out before the
    // patch was saved and loaded again.
    constexpr int kFirstSlot = 2, kLastSlot = 31;

    struct PatchRack
    {
        // GoogleTest's ASSERT macros cannot be used in a constructor, so the setup uses EXPECT: a
        // failed step is reported and the remaining steps still run.
        PatchRack()
        {
            AcceptAgreement();
            driver.AwaitStartupPatch();
            driver.FeedAudio (true);
            driver.Frames (3);
            // The rack is built once and saved; the test then loads the saved patch file.
            std::string error;
            // An empty returned string means the module was created. Slot 5 is not filled by this
            // loop although the layout below reads its hostId, so it has to be occupied already at
            // this point.
            for (const auto& [slot, type] : kModules)
                EXPECT_EQ (itf().CreateModule (error, slot, type, LoadData(), false), "") << type;
            {
                // The tree is cleared, rebuilt and published under one hold of the player lock, so
                // no other holder of that lock meets a half-built layout. The enclosing block
                // releases it before the patch is saved and loaded.
                const juce::ScopedLock held (Player().GetPlayerLock());
                RackLayoutNode& root = Player().GetLayout();
                root.ClearChildren();
                // A node's value is the hostId of a slot, not the slot number; placeOf in the last
                // test compares the same ids.
                root.InsertChild (0).SetValue ((int) Player().GetSlotInfo (VoderirPlayer::kTrackerSlot)->hostId.load());
                RackLayoutNode& chain = root.InsertChild (1);
                // This order sets the chain's places: slot 5 is place 0, Gain 1, Mixer 2, Reverb
                // 3, DX10 4 and JX10 5. The drag test relies on Gain starting at place 1.
                for (int slot : { 5, 12, 13, 14, 15, 16 })
                    chain.InsertChild (chain.GetNumChildren()).SetValue ((int) Player().GetSlotInfo (slot)->hostId.load());
                Player().PublishLayout();
            }
            patch = itf().GetPatchesFolder().getChildFile ("Panels.patch");
            EXPECT_TRUE (itf().SavePatchFile (patch));
            EXPECT_TRUE (itf().LoadPatch (patch.getFullPathName().toStdString(), error)) << error;
            driver.Frames (6);
        }
        // The destructor body runs before the members are destroyed, so the driver still exists
        // while the file is removed.
        ~PatchRack() { patch.deleteFile(); }

        StrandelInterface& itf() { return driver.processor.GetInterface(); }
        VoderirPlayer& Player() { return *itf().GetEngine().GetPlayer (0); }
        std::shared_ptr<ModuleHostProcessor> Module (int slot)
        {
            return std::dynamic_pointer_cast<ModuleHostProcessor> (itf().GetSlotProcessor (slot));
        }
        // The widgets a slot's panel registered in the last frame, read under the player lock.
        std::map<int, Sprite> Widgets (int slot)
        {
            std::map<int, Sprite> found;
            const juce::ScopedLock held (Player().GetPlayerLock());
            // A slot without a ModuleHostProcessor gives an empty map. The player lock is taken
            // before the module's lock, and FindDrawn uses the same order; reversing one of them
            // could deadlock.
            if (auto m = Module (slot))
            {
                const juce::ScopedLock panel (m->GetLock());
                // When two records name the same parameter, emplace keeps the first. The sprites
                // are copied, so callers may use them after both locks are released.
                for (const WidgetRecord& w : m->GetModuleAPI().GetWidgets())
                    found.emplace (w.parameter, w.sprite);
            }
            return found;
        }
        float Audio (int slot, int parameter) { return (float) Player().GetProcessModulations (slot)[parameter].Value(); }
        std::vector<float> Row (int slot)
        {
            // A snapshot of parameters 0 to 23. Callers index it by a widget's parameter number,
            // which therefore has to stay below 24.
            std::vector<float> v;
            for (int i = 0; i < 24; ++i)
                v.push_back (Audio (slot, i));
            return v;
        }
        // The press gets a frame of its own before the pointer moves, so the drag starts at x, y
        // and not somewhere along the way. A negative dy moves up.
        void DragFrom (int x, int y, int dx, int dy)
        {
            driver.MoveTo (x, y);
            driver.Press();
            driver.Frame();
            driver.DragBy (dx, dy);
            driver.Frame();
            driver.Release();
            driver.Frames (3);
        }

        FrameDriver driver;
        juce::File patch;
    };

    // The cast drops the fraction: a sprite at 10 with width 5 gives 12.
    int CentreX (const Sprite& s) { return (int) (s.xx + s.ww / 2.0f); }
    int CentreY (const Sprite& s) { return (int) (s.yy + s.hh / 2.0f); }
}

TEST (PatchPanelsEndToEnd, EveryKnobFaderAndSliderOfTheLoadedRackMovesItsParameterOnTheAudioSide)
{
    PatchRack rack;
    ASSERT_NE (rack.driver.TopAs<Rack>(), nullptr);
    for (const char* name : { "Gain", "Mixer", "Reverb", "DX10 FM Synth", "JX10 AM Synth" })
    {
        bool found = false;
        for (int slot = kFirstSlot; slot <= kLastSlot; ++slot)
            found = found || rack.Player().GetSlotInfo (slot)->name == name;
        EXPECT_TRUE (found) << name;

    }
    for (const char* caption : { "GAIN", "MASTER", "PAN", "DRY / WET", "ROOM SIZE", "OCTAVE", "OSCILLATORS", "FILTER" })
        EXPECT_TRUE (rack.driver.DrawnTextHolds (caption)) << caption;

    int dragged = 0;
    for (int slot = kFirstSlot; slot <= kLastSlot; ++slot)
    {
        const std::string& name = rack.Player().GetSlotInfo (slot)->name;
        if (name != "Reverb" && name != "Mixer" && name != "Gain" && name != "DX10 FM Synth" && name != "JX10 AM Synth")
            continue;
        // Copied once per slot, so each drag in the loop aims at the position the widget had
        // before the first drag.
        const std::map<int, Sprite> widgets = rack.Widgets (slot);
        for (const auto& [parameter, sprite] : widgets)
        {
            if (parameter == 0 && name == "Gain")
                continue; // its power switch toggles rather than drags
            const std::vector<float> before = rack.Row (slot);
            // The drag goes towards the farther end, so the value has to change even when it
            // starts at a limit: 0.3 goes up to 1.0, while 0.5 or 1.0 goes down to 0.0. The
            // distance must exceed the whole range, as the result is compared exactly.
            const bool up = before[(size_t) parameter] < 0.5f;
            rack.DragFrom (CentreX (sprite), CentreY (sprite), 0, up ? -4000 : 4000);
            const std::vector<float> after = rack.Row (slot);
            EXPECT_EQ (after[(size_t) parameter], up ? 1.0f : 0.0f) << "slot " << slot << " parameter " << parameter;
            // The other 23 values must stay exactly equal, which catches a widget wired to a
            // neighbour's parameter as well as its own.
            for (int i = 0; i < 24; ++i)
                if (i != parameter)
                {
                    EXPECT_EQ (after[(size_t) i], before[(size_t) i]) << slot << ": dragging " << parameter << " moved " << i;
                }
            ++dragged;
        }
    }
    // The sum is 48. Without it, a panel that registered no widgets would pass unnoticed, since
    // its loop would not run. Gain counts once because its parameter 0 was skipped.
    EXPECT_EQ (dragged, 1 + 7 + 1 + 16 + 23) << "Gain, Mixer, Reverb (dry/wet is its widget), DX10, JX10";
}

namespace
{
    // The sprite a slot's panel drew in the last frame whose texture holds the text.
    bool FindDrawn (PatchRack& rack, int slot, const std::string& text, Sprite& out)
    {
        const juce::ScopedLock held (rack.Player().GetPlayerLock());
        auto m = rack.Module (slot);
        if (m == nullptr)
            return false;
        const juce::ScopedLock panel (m->GetLock());
        // The first match in draw order wins. The null check has to come before ContainsText, and
        // out keeps its old content when nothing matches.
        for (const Sprite& s : m->GetModuleAPI().GetDrawList())
            if (s.kind == Sprite::quad && s.texture != nullptr && s.texture->ContainsText (text.c_str()))
            {
                out = s;
                return true;
            }
        return false;
    }
    int SlotNamed (PatchRack& rack, const char* name)
    {
        // The lowest matching slot is returned; callers must rule out -1 before using the result
        // as a slot.
        for (int slot = kFirstSlot; slot <= kLastSlot; ++slot)
            if (rack.Player().GetSlotInfo (slot)->name == name)
                return slot;
        return -1;
    }
}

TEST (PatchPanelsEndToEnd, AClickOnEachReelPicksTheNextItemAndStrayPointersChangeNothing)
{
    PatchRack rack;
    for (const char* name : { "DX10 FM Synth", "JX10 AM Synth" })
    {
        const int slot = SlotNamed (rack, name);
        ASSERT_GE (slot, 0) << name;
        auto synth = std::dynamic_pointer_cast<ModuleHostProcessor> (rack.Module (slot));
        auto* module = dynamic_cast<BuiltInSynthModule*> (synth->GetModule());
        ASSERT_NE (module, nullptr);
        const int preset = module->GetCurrentPreset();
        Sprite reel;
        // The reel is located by the text of its current item, so the preset has to be read before
        // the click changes it.
        ASSERT_TRUE (FindDrawn (rack, slot, module->GetProgramSelector().GetItemText (preset), reel)) << name;
        rack.driver.ClickAt (CentreX (reel), CentreY (reel));
        rack.driver.Frames (4);
        // There is no wrap in this expectation, so the loaded preset must not be the last one.
        EXPECT_EQ (module->GetCurrentPreset(), preset + 1) << name;
        // One parameter is sampled to show that the new preset's values reached the audio side.
        // The stored value is clamped first, so a stored 1.2 would be expected as 1.0.
        EXPECT_FLOAT_EQ (rack.Audio (slot, 6), std::clamp (module->GetPreset (preset + 1).values[6], 0.0f, 1.0f)) << name;
    }
    const int jx = SlotNamed (rack, "JX10 AM Synth");
    auto* jxModule = dynamic_cast<JX10SynthModule*> (rack.Module (jx)->GetModule());
    ASSERT_NE (jxModule, nullptr);
    const int mode = jxModule->GetGlideSelector().GetSelected();
    Sprite glide;
    ASSERT_TRUE (FindDrawn (rack, jx, jxModule->GetGlideSelector().GetItemText (mode), glide));
    rack.driver.ClickAt (CentreX (glide), CentreY (glide));
    rack.driver.Frames (4);
    EXPECT_EQ (jxModule->GetGlideSelector().GetSelected(), (mode + 1) % 8);
    // Eight items spread over 0 to 1 in steps of one seventh: item 3 gives about 0.43 and item 7
    // gives 1.0. From item 7 the click wraps to item 0, which gives 0.0.
    EXPECT_FLOAT_EQ (rack.Audio (jx, JX10SynthModule::kGlide), float ((mode + 1) % 8) / 7.0f);

    // Pointers outside every widget, and drags from there past any range, leave every row alone.
    std::map<int, std::vector<float>> before;
    // Taken after the reel clicks, so the baseline already holds the newly picked presets and
    // glide mode.
    for (int slot = kFirstSlot; slot <= kLastSlot; ++slot)
        before[slot] = rack.Row (slot);
    for (const auto& at : { std::make_pair (-40, -40), std::make_pair (500, 695), std::make_pair (99999, 5),
                            std::make_pair (3, 99999) })
    {
        rack.driver.ClickAt (at.first, at.second);
        rack.driver.Frame();
        rack.DragFrom (at.first, at.second, -100000, 100000);
    }
    for (int slot = kFirstSlot; slot <= kLastSlot; ++slot)
        EXPECT_EQ (rack.Row (slot), before[slot]) << slot;

    // A click on a knob while a patch loads: the load wins, nothing breaks, the new rack plays.
    const Sprite gainKnob = rack.Widgets (SlotNamed (rack, "Gain")).at (1);
    rack.driver.MoveTo (CentreX (gainKnob), CentreY (gainKnob));
    rack.driver.Press();
    std::string error;
    // No frame is run between the press and the load, and the button is still down when the rack
    // is replaced. The drag and the release then meet the new rack.
    EXPECT_TRUE (rack.itf().LoadPatch (rack.patch.getFullPathName().toStdString(), error)) << error;
    rack.driver.DragBy (0, -3000);
    rack.driver.Frame();
    rack.driver.Release();
    rack.driver.Frames (6);
    EXPECT_NE (rack.driver.TopAs<Rack>(), nullptr);
    EXPECT_GE (SlotNamed (rack, "Gain"), 0);
}

// A chain member's button dragged onto another of the chain's places moves the member there in
// the layout that the audio thread plays from its next block on.
TEST (PatchPanelsEndToEnd, AChainMemberDraggedOntoAnotherPlaceMovesThereInThePublishedLayout)
{
    PatchRack rack;
    const int gain = SlotNamed (rack, "Gain");
    ASSERT_GE (gain, 0);
    const int gainId = (int) rack.Player().GetSlotInfo (gain)->hostId.load();
    const auto placeOf = [&] (const RackLayoutNode& root) {
        // FindParentOf takes a non-const pointer, hence the cast; the lambda itself writes
        // nothing. The chain is found as the parent of slot 5's node, and a missing chain or
        // member ends in -1.
        const RackLayoutNode* chain = RackLayoutNode::FindParentOf (const_cast<RackLayoutNode*> (&root),
                                                                    (int) rack.Player().GetSlotInfo (5)->hostId.load());
        for (int i = 0; chain != nullptr && i < chain->GetNumChildren(); ++i)
            if (chain->GetChild (i)->GetValue() == gainId)
                return i;
        return -1;
    };
    ASSERT_EQ (placeOf (rack.Player().GetPublishedLayout()), 1);

    const std::map<int, Sprite> buttons = rack.Widgets (5);
    // The widgets of slot 5 are numbered like the chain's places, so 1 is Gain's button and 3 is
    // the place it is dropped on.
    ASSERT_TRUE (buttons.count (1) == 1 && buttons.count (3) == 1);
    const Sprite from = buttons.at (1), onto = buttons.at (3);
    rack.DragFrom (CentreX (from), CentreY (from), CentreX (onto) - CentreX (from), CentreY (onto) - CentreY (from));
    // The published layout may change some frames after the release, so frames and pumped messages
    // alternate until Gain reaches place 3, for at most 200 rounds.
    for (int frame = 0; frame < 200 && placeOf (rack.Player().GetPublishedLayout()) != 3; ++frame)
    {
        rack.driver.Frame();
        FrameDriver::Pump (5);
    }
    EXPECT_EQ (placeOf (rack.Player().GetPublishedLayout()), 3);
    EXPECT_EQ (rack.Player().GetSlotInfo (gain)->name, "Gain") << "moved, not removed";
}
