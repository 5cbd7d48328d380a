// The panels of the MIDI input modules: the control module's keys, captions, selectors in both
// layouts and the full-page list a CC selector opens; the device module's rows and knobs.
#include "MidiInputRig.h"

#include "modules/framework/KeyRecords.h"
#include "modules/framework/TexturedFakeAPI.h"
#include "render/MouseState.h"
#include "render/PlatformKeys.h"
#include "modules/framework/DataFiles.h"
#include "ui/TestPages.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace midi_tests;
using note_tests::AnyTextureHolds;

namespace
{
// A host whose pages get canvases of their own, as the editor's do.
struct PanelHost : TexturedFakeAPI
{
    ModuleAPI* CreateChildAPI() override { return new TexturedFakeAPI(); }
};
}

TEST(MidiInputPanels, ControlPanelKeysCaptionsSelectorsAndTheFullPageList)
{
    GetUserDataFile().getChildFile(MIDIControlModule::kPreferenceFile).deleteFile();
    PanelHost api;
    VoderirEngine engine { nullptr };
    FakePorts ports;
    ports.inputNames = { "Keys" };
    MIDIControlModule module(api, engine, LoadData {}, ports, &TestClock);
    api.process = api.edit;
    module.PaintBackground("MIDI Control");
    EXPECT_TRUE(AnyTextureHolds(api, "PREV PATCH"));
    EXPECT_TRUE(AnyTextureHolds(api, "NEXT PATCH"));

    TestRenderLoop page(api);
    MouseState mouse;
    const KeyEvent keys[] = { { GetPlatformKeys().down, 0, 0 }, { GetPlatformKeys().up, 0, 0 }, { '3', 0, '3' } };
    module.DrawFrame(Sprite(400, 300), mouse, KeyRecords { keys, 3 }, page);
    ASSERT_EQ(api.commands.size(), 1u);
    EXPECT_EQ(api.commands[0].text, "-1"); // the later arrow wins, sent at once
    EXPECT_EQ(api.commands[0].kind, 3);
    EXPECT_EQ(module.GetProcessor().keyToggle.load(), 3);
    EXPECT_TRUE(AnyTextureHolds(api, "CC 015"));
    EXPECT_TRUE(AnyTextureHolds(api, "CC 064"));
    EXPECT_TRUE(AnyTextureHolds(api, "No MIDI Controller"));
    size_t widgets = api.widgets.size();
    EXPECT_GE(widgets, 6u); // knobs for parameters 0..6 register for cables
    // The patch-step rows: the CC selector keeps left of the caption, which does not cover its text.
    const float rowTop = 0.11f * 300.0f, rowHeight = 0.88f / 9.0f * 0.9f * 300.0f;
    int inRow = 0;
    for (const Sprite& s : api.sprites)
        if (std::abs(s.yy - rowTop) < 0.5f && std::abs(s.hh - rowHeight) < 0.5f)
        {
            ++inRow;
            const bool left = s.xx >= 0.03f * 400.0f - 0.5f && s.xx + s.ww <= 0.39f * 400.0f + 0.5f;
            const bool caption = s.xx >= 0.41f * 400.0f - 0.5f && s.xx + s.ww <= 0.75f * 400.0f + 0.5f;
            EXPECT_TRUE(left || caption) << s.xx << " to " << s.xx + s.ww;
        }
    EXPECT_GE(inRow, 2) << "the selector and the caption";

    // A taller panel: three rows and three knobs.
    api.widgets.clear();
    module.DrawFrame(Sprite(200, 400), mouse, KeyRecords {}, page);
    EXPECT_EQ(api.widgets.size(), 3u);

    EXPECT_TRUE(module.CC(1).OnClicked());
    module.DrawFrame(Sprite(400, 300), mouse, KeyRecords {}, page);
    EXPECT_EQ(page.GetPendingOpenCount(), 1u);
    EXPECT_EQ(module.OpenRequest(), -1);
}

TEST(MidiInputPanels, DevicePanelShowsItsThreeRowsAndTheirKnobs)
{
    PanelHost api;
    FakePorts ports;
    MIDIDeviceModule module(api, LoadData {}, ports, &TestClock);
    api.process = api.edit;
    TestRenderLoop page(api);
    MouseState mouse;
    module.DrawControls(Sprite(150, 300), mouse, page);
    EXPECT_TRUE(AnyTextureHolds(api, "CC 064"));
    EXPECT_TRUE(AnyTextureHolds(api, "CC 002"));
    EXPECT_FALSE(AnyTextureHolds(api, "CC 003")); // parameter 3 is not shown
    EXPECT_EQ(api.widgets.size(), 3u);
    module.CC(1).DoAction(0); // LEARN CC: no knob
    api.widgets.clear();
    module.DrawControls(Sprite(150, 300), mouse, page);
    EXPECT_EQ(api.widgets.size(), 2u);
}
