// The top panel's module on a recording host API: what its right column, patch display, rows and
// tempo selectors, load lamp and frame rate show and do; its saved and restored state, malformed
// entries included; and its audio side (cabled patch steps, transport, cabled tempo) without an
// allocation.
#include "TestPages.h"
#include "modules/framework/TexturedFakeAPI.h"
#include "support/AllocationCounter.h"

#include "app/ByteBuffer.h"
#include "app/StrandelInterface.h"
#include "app/TreeTextReader.h"
#include "app/UserDataFolder.h"
#include "engine/SignalBuffer.h"
#include "engine/VoderirEngine.h"
#include "modules/framework/SecretModuleAPI.h"
#include "ui/patches/PatchSelectorView.h"
#include "ui/patches/PatchSettingsModule.h"
#include "ui/patches/SlotMachineSelectorView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <thread>

namespace patch_settings_test
{
    // Records what the panel draws (texture, sprite, meter, colour), runs, scans and asks for.
    class RecordingAPI : public TexturedFakeAPI
    {
    public:
        // One record is added per sprite drawn. The sprite is copied, so its position survives the
        // frame, while the texture stays a borrowed pointer that may be null, as the two finders
        // below allow for.
        struct Drawn
        {
            Texture* texture;
            Sprite sprite;
            float meter;
            uint32_t colour;
        };

        ModuleAPI* CreateChildAPI() override { return new SecretModuleAPI (*this, 0); }
        // The module gets a reference to this member, so a test that writes api.patch between
        // frames changes what the next frame reads.
        CurrentPatch& GetCurrentPatch() override { return patch; }
        std::string GetProductName() override { return "Strandel 3"; }
        // Text and count are filled in whether or not a scan runs. The panel can therefore learn
        // of zero plug-ins from a call that returns false, which is the state that brings up the
        // scan prompt.
        bool GetScanProgress (std::string& text, int& count) override
        {
            text = scanText;
            count = plugins;
            return scanning;
        }
        void ScanPlugins() override { ++scans; }
        bool AbortScan() override { ++aborts; return true; }
        const float* GetCpuMeters() override { return meters; }
        // The counter keeps the total and the remainder picks the slot, so a ninth request would
        // overwrite slot 0 while transports reads 9. Tests that look at a slot by its number must
        // stay below eight requests.
        void RequestTransport (int request) override { transport[transports++ % 8] = request; }
        void Disconnect (PluginHostID, int parameter, int) override { disconnected.push_back (parameter); }
        // Colour is a running state: both DrawSprite overloads copy whatever was set last, so a
        // record shows the tint in force at the moment of that draw.
        void SetColor (uint32_t argb) override { colour = argb; }
        Texture* CreateButton (const char* label, const Canvas2::Style*) override { return Named (label); }
        // The two icon buttons are told apart by their y argument alone, since the label is
        // ignored: above -1 is named "upper", -1 or less is "lower". Moving the icons in the panel
        // can therefore rename them here.
        Texture* CreateIconButton (const char*, float, float y, float, float) override
        {
            return Named (y > -1.0f ? "upper" : "lower");
        }
        void DrawSprite (const Sprite& sprite, Texture* texture, float, float meter) override
        {
            drawn.push_back ({ texture, sprite, meter, colour });
        }
        // This overload stores the parent sprite and drops the bounds inside it. A click aimed at
        // such a record lands in the middle of the parent, not of the part that was drawn.
        void DrawSprite (const Sprite& parent, Texture& texture, Bounds, float, float meter) override
        {
            drawn.push_back ({ &texture, parent, meter, colour });
        }

        // Names are keyed by texture address, and the same name may belong to several textures,
        // for example after the module is built again on this API. Find therefore compares the
        // names and not the pointers.
        Texture* Named (const std::string& name)
        {
            Texture* t = CreateTexture (1);
            names[t] = name;
            return t;
        }
        // Returns the first match in drawing order. The pointer goes into drawn, so it must be
        // used before the next Frame call clears that vector.
        const Drawn* Find (const std::string& name) const
        {
            for (const Drawn& d : drawn)
                if (d.texture != nullptr && names.count (d.texture) != 0 && names.at (d.texture) == name)
                    return &d;
            return nullptr;
        }
        const Drawn* FindText (const char* text) const
        {
            for (const Drawn& d : drawn)
                if (d.texture != nullptr && d.texture->ContainsText (text))
                    return &d;
            return nullptr;
        }

        CurrentPatch patch;
        std::map<Texture*, std::string> names;
        std::vector<Drawn> drawn;
        std::vector<int> disconnected;
        int transport[8] = {}, transports = 0;  // no allocation on the audio side
        std::string scanText;
        bool scanning = false;
        int plugins = 5, scans = 0, aborts = 0;
        float meters[100] = {};
        uint32_t colour = 0;
    };

    // A render loop with fixed statistics that logs which kind of page was asked for and returns a
    // page of the test's choosing, by default none.
    class StatsLoop : public TestRenderLoop
    {
    public:
        using TestRenderLoop::TestRenderLoop;
        bool GetStats (int& a, int& b, int& c) override
        {
            a = 31, b = fps, c = 96;
            return true;
        }
        View* OpenViewOfKind (int kind, int) override
        {
            asked.push_back (kind);
            return answer;
        }
        int fps = 57;
        std::vector<int> asked;
        View* answer = nullptr;
    };

    // The API, engine and loop are declared before the module, so they are built first and
    // destroyed after it. The module holds on to the first two, so this order must be kept.
    struct Panel : ::testing::Test
    {
        RecordingAPI api;
        VoderirEngine engine { nullptr };
        std::vector<std::string> pageLog;  // outlives the pages the loop releases
        StatsLoop page { api };
        Sprite panel { 1800, 200 };
        MouseState mouse;
        std::unique_ptr<PatchSettingsModule> module;

        // The slot and the patch path are set before Build, so the module is constructed against
        // them. Table reads the same slot, which keeps the tests and the module on one row of
        // parameters.
        void SetUp() override
        {
            api.hostSlot = 34;
            api.patch.currentPatchPath = "/elsewhere/x.patch";
            Build (LoadData {});
        }
        void Build (const LoadData& data)
        {
            // Without this reset the new module would be constructed while the old one was still
            // attached to the same API, because the assignment below destroys the old one last.
            module.reset();
            module = std::make_unique<PatchSettingsModule> (api, engine, data);
            module->PaintBackground ("");
        }
        // Draws one frame and leaves its records in api.drawn, dropping those of the frame before.
        // The click is cleared afterwards, so one press acts once, but the pointer position and
        // the dragging flag stay until a test changes them.
        void Frame (std::vector<KeyEvent> keys = {})
        {
            api.drawn.clear();
            module->DrawFrame (panel, mouse, KeyRecords { keys.data(), (int) keys.size() }, page);
            mouse.click = 0;
        }
        // Needs an earlier frame that drew the named texture, since the position comes from its
        // record. It is read before Frame empties the list. A failed assertion leaves this helper
        // but not the calling test.
        void ClickOn (const std::string& name)
        {
            const RecordingAPI::Drawn* d = api.Find (name);
            ASSERT_NE (d, nullptr) << name;
            mouse.mx = (int) (d->sprite.xx + d->sprite.ww / 2);
            mouse.my = (int) (d->sprite.yy + d->sprite.hh / 2);
            mouse.click = 1;
            Frame();
            // Parks the pointer outside the panel, so that later frames do not find it resting on
            // the button just clicked.
            mouse.mx = mouse.my = -100;
        }
        ModulationDesc* Table (std::vector<ModulationDesc>& t) { return api.Row (t, api.hostSlot); }
        // Puts the same cable into the edit and the process table, so the drawing, saving and
        // audio paths agree. Tests then drive the value through source[parameter].scale. Host 5
        // and parameter 3 are the numbers expected back in the saved text.
        void Cable (int parameter)
        {
            for (auto* table : { &api.edit, &api.process })
            {
                ModulationDesc& d = Table (*table)[parameter];
                d = ModulationDesc (ModulationDesc::CABLE);
                d.sourceHost = 5, d.sourceParameter = 3;
                d.cableSource = &source[parameter];
            }
        }
        // Returns the saved state as plain text. Zero bytes in the buffer are removed, so the
        // result can be compared with an ordinary string. A failed save is reported but does not
        // stop the test, because a function with a return value cannot use ASSERT.
        std::string Saved()
        {
            ByteBuffer b;
            EXPECT_TRUE (module->Save (b, nullptr));
            std::string text ((const char*) b.GetData(), (size_t) b.GetLength());
            text.erase (std::remove (text.begin(), text.end(), '\0'), text.end());
            return text;
        }
        // Wraps the entries in a Module node, parses them and builds a new module from the result.
        // LoadData takes a raw pointer, so the tree is kept in the fixture and not in a local
        // variable.
        void Restore (const std::string& state)
        {
            const std::string text = "Module : {\n" + state + "}\n";
            tree = TreeTextReader::ParseText (text.c_str(), text.size());
            ASSERT_NE (tree, nullptr) << state;
            Build (LoadData { tree.get(), nullptr, nullptr });
        }
        void Audio (int blocks = 1)
        {
            for (int i = 0; i < blocks; ++i)
                module->ProcessAudio (signal, nullptr);
        }

        ModulationDesc source[24];
        std::unique_ptr<TreeTextNode> tree;
        SignalBuffer signal;
    };

    TEST_F (Panel, TheRightColumnFollowsTheKindOfPatch)
    {
        // Expected buttons per patch: the introduction offers neither SAVE nor SHARE but shows the
        // hint, the other built-in patch can be saved but not shared, and a file of the user's can
        // be both.
        struct Case
        {
            const char* name;
            int builtIn;
            bool save, share, hint;
        };
        for (const Case& c : { Case { "INTRODUCTION", 1, false, false, true }, Case { "STRANDEL MINI", 1, true, false, false },
                               Case { "/home/u/songs/a.patch", 0, true, true, false } })
        {
            api.patch.currentPatchPath = c.name;
            api.patch.marker = c.builtIn;
            Frame();
            EXPECT_NE (api.Find ("NEW"), nullptr) << c.name;
            EXPECT_EQ (api.Find ("SAVE") != nullptr, c.save) << c.name;
            EXPECT_EQ (api.Find ("SHARE") != nullptr, c.share) << c.name;
            EXPECT_EQ (api.FindText (PatchSettingsModule::kHint) != nullptr, c.hint) << c.name;
        }
        // The loop ends on the user's own patch, the one case where all three buttons are drawn.
        // Reordering the cases would leave these clicks without a target.
        ClickOn ("NEW");
        ASSERT_FALSE (api.commands.empty());
        EXPECT_EQ (api.commands.back().kind, 2);
        ClickOn ("SHARE");
        EXPECT_EQ (api.commands.back().kind, 5);
        ClickOn ("SAVE");
        EXPECT_EQ (api.commands.back().kind, 4);
    }

    TEST_F (Panel, ThePatchDisplayPromptsScansAndNamesThePatch)
    {
        // The folder name has to match GetProductName above. A patch below that folder is shown by
        // its relative path, here Live/x.patch, and one from elsewhere by its full path.
        const std::string inside = GetUserDataFolder ("Patches/Strandel 3") + "/Live/x.patch";
        struct Case
        {
            std::string name;
            bool scanning;
            int plugins;
            std::vector<std::string> shown;
            std::string notice;
        };
        const std::string unread = "The saved rack could not be read: the archive is damaged.";
        // The cases fix an order of precedence: a running scan comes before the notice, and the
        // notice before both the scan prompt and the patch name. The last case has a scan, a
        // notice and no plug-ins at once, and the scan text wins.
        for (const Case& c : { Case { "", false, 0, { PatchSettingsModule::kScanPrompt } },
                               Case { "", true, 0, { "Probing a.vst3", "Please wait..." } },
                               Case { "", false, 4, { "Select Patch" } },
                               Case { inside, false, 4, { "Live/x.patch" } },
                               Case { "/elsewhere/x.patch", false, 4, { "/elsewhere/x.patch" } },
                               // An unreadable saved state is told in place of the name, and of the prompt.
                               Case { "", false, 0, { unread }, unread },
                               Case { inside, false, 4, { unread }, unread },
                               Case { "", true, 0, { "Probing a.vst3", "Please wait..." }, unread } })
        {
            api.patch.notice.Set (c.notice);
            api.patch.currentPatchPath = c.name;
            api.scanning = c.scanning;
            api.plugins = c.plugins;
            api.scanText = c.scanning ? "Probing a.vst3" : "";
            Frame();
            for (const std::string& text : c.shown)
                EXPECT_NE (api.FindText (text.c_str()), nullptr) << c.name << " / " << text;
        }
        // The last case leaves a notice and a running scan behind, and either would hide the
        // prompt that the first click is meant for.
        api.patch.notice.Clear();
        // Clicks: the prompt scans, a running scan aborts, a patch name opens the browser.
        api.scanning = false, api.plugins = 0;
        Frame();
        // Half of both panel dimensions, so the pointer is over the display. Frame leaves the
        // position alone, which is why the two later clicks set just the button.
        mouse.click = 1, mouse.mx = 900, mouse.my = 100;
        Frame();
        EXPECT_EQ (api.scans, 1);
        api.scanning = true;
        mouse.click = 1;
        Frame();
        EXPECT_EQ (api.aborts, 1);
        // With plug-ins known, no scan and no notice, the same spot now opens the patch browser,
        // although no patch name is set.
        api.scanning = false, api.plugins = 4;
        mouse.click = 1;
        Frame();
        // An opened page first waits in the loop's pending list, so the loop has to collect before
        // GetView can find it.
        page.CollectClosedViews();
        EXPECT_NE (dynamic_cast<PatchSelectorView*> (page.GetView (0)), nullptr);
    }

    TEST_F (Panel, ArrowsStepThePatchesAndTheirDragsUnplugTheirCables)
    {
        Frame();
        ClickOn ("upper");
        ClickOn ("lower");
        ASSERT_EQ (api.commands.size(), 2u);
        EXPECT_EQ (api.commands[0].kind, 3);
        EXPECT_EQ (api.commands[0].text, "-1");
        EXPECT_EQ (api.commands[1].text, "+1");
        const RecordingAPI::Drawn* lower = api.Find ("lower");
        ASSERT_NE (lower, nullptr);
        // The pointer is two units inside the left edge at mid height, still within the button.
        // One frame with dragging set must give exactly one disconnect.
        mouse.mx = (int) (lower->sprite.xx + 2), mouse.my = (int) (lower->sprite.yy + lower->sprite.hh / 2);
        mouse.dragging = 1;
        Frame();
        mouse.dragging = 0;
        EXPECT_EQ (api.disconnected, std::vector<int> { PatchSettingsModule::kPatchDown });
    }

    TEST_F (Panel, TheGearOpensWhatThePageHostAnswersForThePreferences)
    {
        Frame();
        mouse.mx = 80, mouse.my = 60, mouse.click = 1;  // the gear: left column, upper half
        Frame();
        EXPECT_EQ (page.asked, std::vector<int> { 1 });
        EXPECT_EQ (page.GetPendingOpenCount(), 0u) << "no preferences page: nothing opens";
        // The loop takes this page over and releases it, hence the raw new. The pointer still
        // rests on the gear, so setting the click again is enough.
        page.answer = new TestPage (api, "preferences", 1, pageLog);
        mouse.click = 1;
        Frame();
        EXPECT_EQ (page.GetPendingOpenCount(), 1u);
    }

    TEST_F (Panel, RowsSelectorSetsAndShowsTheRowCount)
    {
        PatchSettingsModule::RowsSelector& rows = module->GetRowsSelector();
        // The index counts from zero and the stored value from one, so choosing item 2 stores 3
        // rows.
        rows.DoAction (2);
        EXPECT_EQ (api.patch.rackRows.load(), 3);
        // The shown index is the stored count less one, held at the last item: 3 gives 2, and 10
        // also gives 2. Zero and negative counts select nothing, which is -1.
        for (auto [stored, index] : { std::pair { 1, 0 }, { 3, 2 }, { 10, 2 }, { 0, -1 }, { -4, -1 } })
        {
            api.patch.rackRows = stored;
            EXPECT_EQ (rows.SelectedIndex(), index) << stored;
        }
        EXPECT_EQ (rows.GetItemName (2), "3 ROWS");
        EXPECT_EQ (rows.GetItemName (3), "");
    }

    TEST_F (Panel, TempoSelectorListsSetsFollowsAndOpensItsPage)
    {
        PatchSettingsModule::BPMSelector& bpm = module->GetBPMSelector();
        // Items are the tempos 0 to 300, so an index is its own tempo and the count is 301.
        EXPECT_EQ (bpm.GetNumItems(), 301);
        EXPECT_EQ (bpm.GetItemName (300), "300 BPM");
        bpm.DoAction (140);
        EXPECT_EQ (engine.tempo.load(), 140);
        Frame();
        EXPECT_EQ (bpm.SelectedIndex(), 140) << "the choice is not pulled back before a block";
        api.playHead.tempo = 77;  // set elsewhere
        // The panel reads a copy of the play head that PostProcess makes. The new tempo of 77 can
        // show after this call, not from the assignment alone.
        module->PostProcess (nullptr);
        Frame();
        EXPECT_EQ (bpm.SelectedIndex(), 77);
        EXPECT_TRUE (bpm.OnClicked());
        // A click just notes the wish for a page. It is opened during the next frame, where the
        // module has the loop at hand.
        EXPECT_EQ (page.GetPendingOpenCount(), 0u);
        Frame();
        page.CollectClosedViews();
        auto* list = dynamic_cast<SlotMachineSelectorView*> (page.GetView (0));
        ASSERT_NE (list, nullptr);
        EXPECT_EQ (list->NumItems (0), 301);
        // The tempo is set even though the return value is false. The list stays the only view
        // afterwards, so a choice does not open a second one.
        EXPECT_FALSE (list->ItemChosen (90, 0));
        EXPECT_EQ (engine.tempo.load(), 90);
        Frame();
        EXPECT_EQ (page.GetViewCount(), 1u) << "one list page";
    }

    // The list page chooses tempos on its thread while each block copies the play head on the
    // audio side: the copy the save and the panel read is one of the two, never a torn one.
    TEST_F (Panel, TempoChoicesMeetTheBlocksPlayHeadCopy)
    {
        api.playHead.tempo = 90;
        std::atomic<bool> stepping { true };
        std::atomic<int> copies { 0 };
        std::thread audio ([&] {
            while (stepping.load())
            {
                module->PostProcess (nullptr);
                copies.fetch_add (1);
            }
        });
        // Choosing goes on until 500 blocks have been copied, so the two threads really overlap
        // however they are scheduled.
        while (copies.load() < 500)
            module->GetBPMSelector().DoAction (150);
        const std::string whileStepping = Saved();
        stepping.store (false);
        // The thread is joined before anything is checked, and the PostProcess call further down
        // then runs with no rival, so its result is certain.
        audio.join();
        const int saved = std::atoi (whileStepping.c_str() + std::string ("BPM : ").size());
        EXPECT_TRUE (saved == 90 || saved == 150) << whileStepping;
        // The choices set 150 but left the play head at 90, so one more copy brings the saved
        // tempo back to 90.
        module->PostProcess (nullptr);
        EXPECT_EQ (Saved().find ("BPM : 90\n"), 0u);
    }

    TEST_F (Panel, SpaceSwitchesPlayAndTheLampFollowsTheTransport)
    {
        ModulationDesc* edit = Table (api.edit);
        // The middle field holds the modifier keys: 0 is Space alone, which toggles the switch,
        // and 2 adds Ctrl, which must leave it as it was.
        Frame ({ KeyEvent { ' ', 0, ' ' } });
        EXPECT_GT (edit[PatchSettingsModule::kPlay].Value(), 0.5);
        Frame ({ KeyEvent { ' ', 2, ' ' } });
        EXPECT_GT (edit[PatchSettingsModule::kPlay].Value(), 0.5) << "Ctrl with Space is not the transport key";
        Frame ({ KeyEvent { ' ', 0, ' ' } });
        EXPECT_LT (edit[PatchSettingsModule::kPlay].Value(), 0.5);
        // The lamp: the play switch is the texture of parameter 10.
        Texture* playFace = module->GetParameterTexture (PatchSettingsModule::kPlay);
        auto lamp = [&] {
            for (const auto& d : api.drawn)
                if (d.texture == playFace)
                    return d.meter;
            // Minus one means the switch was not drawn at all, which keeps that failure apart from
            // a lamp drawn unlit at 0.
            return -1.0f;
        };
        edit[PatchSettingsModule::kPlay].SetValue (1.0);
        Frame();
        EXPECT_EQ (lamp(), 0.0f) << "the parameter alone does not light it";
        api.playHead.playing = 1;
        module->PostProcess (nullptr);
        Frame();
        EXPECT_EQ (lamp(), 1.0f);
    }

    TEST_F (Panel, LoadLampColoursAndFrameRateText)
    {
        for (auto [load, colour] : { std::pair { 0.8f, 0xFFA02020u }, { 0.6f, 0xFF909030u }, { 0.3f, 0xFF608D30u } })
        {
            std::fill (std::begin (api.meters), std::end (api.meters), 0.0f);
            // The load is split over two distant meters, so the lamp has to add up the array: 0.4
            // in slot 3 and 0.4 in slot 70 must show as 0.8. Clearing the array first keeps the
            // previous load out of the sum.
            api.meters[3] = load / 2, api.meters[70] = load / 2;
            Frame();
            const RecordingAPI::Drawn* cpu = api.FindText ("CPU");
            ASSERT_NE (cpu, nullptr);
            EXPECT_EQ (cpu->colour, colour) << load;
            EXPECT_NEAR (cpu->meter, load, 1e-6);
        }
        EXPECT_NE (api.FindText ("60 FPS"), nullptr);
        // Numbers are rounded to the nearest ten: 57 becomes 60, 31 becomes 30, 96 becomes 100 and
        // 4 becomes 0. The last argument chooses the long form with all three.
        EXPECT_EQ (PatchSettingsModule::FrameRateText (31, 57, 96, false), "60 FPS");
        EXPECT_EQ (PatchSettingsModule::FrameRateText (31, 57, 96, true), "60/30FPS b:100");
        EXPECT_EQ (PatchSettingsModule::FrameRateText (0, 4, 0, false), "0 FPS");
    }

    TEST_F (Panel, SaveWritesTempoRowsAndOnlyCabledControls)
    {
        api.patch.rackRows = 2;
        EXPECT_EQ (Saved(), "BPM : 120\nRows : 2\n");
        Cable (PatchSettingsModule::kPatchUp);
        Cable (PatchSettingsModule::kPlay);
        const std::string cabled = Saved();
        EXPECT_NE (cabled.find ("Play : Cable\n{\nhost : 5\nparameter : 3\n}\n"), std::string::npos) << cabled;
        EXPECT_NE (cabled.find ("PatchUp : Cable"), std::string::npos) << cabled;
        EXPECT_EQ (cabled.find ("PatchDown"), std::string::npos) << cabled;
        EXPECT_EQ (cabled.find ("BPM : 120\n"), 0u) << cabled;
    }

    TEST_F (Panel, StoredEntriesOfAnyTextGiveDefaultsOrPlainValues)
    {
        struct Case
        {
            const char* state;
            int tempo, rows;
        };
        // Leading digits count, so 7x gives 7, while text without a number gives 0. A tempo of 301
        // is held at 300, but one too long for an int becomes 0. Row counts up to 100 are kept and
        // 101 becomes 0. A BPM entry holding a block instead of a value leaves the tempo alone.
        for (const Case& c : { Case { "BPM : 96\nRows : 3\n", 96, 3 }, Case { "BPM : x\nRows : y\n", 0, 0 },
                               Case { "BPM : 99999999999\nRows : 10\n", 0, 10 }, Case { "BPM : 301\nRows : 100\n", 300, 100 }, Case { "BPM : -5\nRows : 101\n", 0, 0 },
                               Case { "Rows : -2\nBPM : 7x\n", 7, 0 }, Case { "BPM : \"\"\nRows : [1, 2]\n", 0, 0 },
                               Case { "BPM : { }\nPlay : zz\nPatchUp : Cable\n{\nhost : 999\n}\nRows : 2\n", 120, 2 } })
        {
            // Both values are set again before each restore, so an expected 0 must come from the
            // entry and cannot be left over from the case before.
            engine.tempo = 120;
            api.patch.rackRows = 2;
            Restore (c.state);
            EXPECT_EQ (engine.tempo.load(), c.tempo) << c.state;
            EXPECT_EQ (module->GetBPMSelector().SelectedIndex(), c.tempo) << c.state;
            EXPECT_EQ (api.patch.rackRows.load(), c.rows) << c.state;
        }
        // Ten rows show as the last item, yet the next save writes 10 again, so showing the panel
        // does not cut down a larger stored count. The missing BPM entry leaves the tempo at 120.
        Restore ("Rows : 10\n");
        EXPECT_EQ (module->GetRowsSelector().GetItemName (module->GetRowsSelector().SelectedIndex()), "3 ROWS");
        EXPECT_EQ (Saved(), "BPM : 120\nRows : 10\n");
    }

    TEST_F (Panel, CabledPatchStepsQueueOnRisingEdgesWithoutAllocating)
    {
        auto run = [&] (std::initializer_list<float> values) {
            // The watch covers the writes and the audio blocks of one run, and asks for no
            // allocation and no lock in them.
            allocation_counter::ScopedAllocationWatch watch;
            for (float v : values)
            {
                // The value goes to the cable's source and to the parameter itself. The run
                // without a cable therefore sees the same edges, which shows that the cable is
                // what permits a step.
                source[PatchSettingsModule::kPatchUp].scale = v;
                Table (api.process)[PatchSettingsModule::kPatchUp].scale = v;
                Audio();
            }
            EXPECT_EQ (watch.Count(), 0);
            EXPECT_EQ (watch.Locks(), 0);
        };
        run ({ 0, 1, 1, 0, 1 });
        EXPECT_EQ (module->GetStepQueue().Pending(), 0) << "uncabled never steps";
        Cable (PatchSettingsModule::kPatchUp);
        run ({ 0, 1, 1, 0, 1 });
        // In 0, 1, 1, 0, 1 the value rises twice, at the second and the fifth block. The held 1 at
        // the third adds nothing.
        EXPECT_EQ (module->GetStepQueue().Pending(), 2);
        // The audio side just queues steps. Delivery, which produces commands carrying text,
        // happens here, outside the watch.
        module->GetStepQueue().Deliver();
        ASSERT_EQ (api.commands.size(), 2u);
        for (const auto& c : api.commands)
            EXPECT_EQ ((std::pair { c.kind, c.text }), (std::pair { 3, std::string ("+1") }));
    }

    TEST_F (Panel, TransportAndCabledTempoFollowTheAudioSide)
    {
        ModulationDesc* process = Table (api.process);
        api.playHead.playing = 1;  // started by the host or the engine: a switch left off keeps out
        Audio (3);
        EXPECT_EQ (api.transports, 0);
        api.playHead.playing = 0;
        Audio();
        EXPECT_EQ (api.transports, 0) << "a stopped transport is not restarted either";
        // The request follows a change of the switch: off to on sends 1, and on to off further
        // down sends 2.
        process[PatchSettingsModule::kPlay].SetValue (1.0);
        Audio();
        EXPECT_EQ (api.transports, 1);
        EXPECT_EQ (api.transport[0], 1);
        api.playHead.playing = 1;
        process[PatchSettingsModule::kPlay].SetValue (0.0);
        Audio();
        EXPECT_EQ (api.transport[1], 2);

        Cable (PatchSettingsModule::kBPM);
        // The cabled value is scaled by 300, so 0.5 gives 150 and 0.3 gives 90. NaN and infinity
        // keep the tempo of the step before, and a mere clamp would fail here because infinity
        // would then give 300.
        for (auto [value, tempo] : { std::pair { 0.5f, 150 }, { std::numeric_limits<float>::quiet_NaN(), 150 },
                                     { std::numeric_limits<float>::infinity(), 150 }, { 0.3f, 90 } })
        {
            source[PatchSettingsModule::kBPM].scale = value;
            allocation_counter::ScopedAllocationWatch watch;
            Audio();
            EXPECT_EQ (watch.Count(), 0);
            EXPECT_EQ (engine.tempo.load(), tempo) << value;
        }
    }

    TEST (PatchSettingsPanel, AppearanceAndParameterFaces)
    {
        RecordingAPI api;
        VoderirEngine engine (nullptr);
        PatchSettingsModule module (api, engine, LoadData {});
        const PanelAppearance a = module.Apperance();
        EXPECT_EQ (a.width, 9.0f);
        EXPECT_EQ (module.GetCategory(), 2);
        SecretTexture face;
        // The tempo parameter comes first because it must leave the face empty. After the play
        // switch has drawn on the same texture, that could no longer be seen.
        module.DrawParameter (PatchSettingsModule::kBPM, &face, false);
        EXPECT_TRUE (face.IsEmpty());
        module.DrawParameter (PatchSettingsModule::kPlay, &face, true);
        EXPECT_FALSE (face.IsEmpty());
        EXPECT_EQ (api.GetParameterFlags (0, 19), 3);
    }
}
