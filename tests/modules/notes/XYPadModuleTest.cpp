/*
 * Moves a simulated mouse over an XYPadModule and checks the two descriptors it leaves in the
 * host's edit table. A tap gives plain values, a drag gives a trail that consumers replay by voice
 * age. The panel's draw call writes the table, while processing passes the frame through and keeps
 * the loudest voice for display. Most tests go through Frame, which draws, processes and ages the
 * source in that order.
 */
#include "modules/notes/XYPadModule.h"

#include "NoteModuleRig.h"
#include "render/MouseState.h"
#include "support/TornVoiceReads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using namespace note_tests;

struct XYPadTest : ::testing::Test
{
    NoteHost host;
    std::unique_ptr<XYPadModule> module = std::make_unique<XYPadModule>(host);
    FrameSource source;
    // The pad is the square x 10..190, y 30..210 of this panel.
    Sprite panel { 200, 300 };

    // One full turn: the panel takes the mouse first, then the audio side runs. The returned
    // pointer must be the very one passed in, so a pad does not copy the frame.
    void Frame(MouseState mouse)
    {
        alignas(64) unsigned char pageStorage[64] = {};
        module->DrawControls(panel, mouse, *reinterpret_cast<RenderComponent*>(pageStorage));
        EXPECT_EQ(module->ProcessFrame(&source.frame), &source.frame);
        module->PostProcess(&source.frame);
        source.Age();
    }
    // Turns pad fractions into mouse pixels. Since y grows downwards on screen it is flipped:
    // (0.25, 0.75) becomes pixel (55, 75). Cutting to whole pixels can shift a value by up to
    // 1/180, about 0.006, which is why the tests allow 0.01.
    static MouseState At(float fx, float fy, bool pressed, bool justPressed = false)
    {
        MouseState m;
        m.mx = int(10.0f + fx * 180.0f);
        m.my = int(30.0f + (1.0f - fy) * 180.0f);
        m.pressed = pressed ? 1 : 0;
        m.justPressed = justPressed ? 1 : 0;
        return m;
    }
    ModulationDesc& Edit(int i) { return host.Edit(i); }
};

TEST_F(XYPadTest, UntouchedPadOffersPlainOnes)
{
    EXPECT_EQ(host.GetParameterFlags(0, 0), 5);
    EXPECT_EQ(host.GetParameterFlags(0, 1), 5);
    Frame(MouseState {});
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(Edit(i).kind, ModulationDesc::ZERO);
        EXPECT_EQ(Edit(i).scale, 1.0f);
    }
    // A fresh pad after a reload forgets the old trail.
    Frame(At(0.2f, 0.3f, true, true));
    Frame(At(0.4f, 0.3f, true));
    Frame(At(0.4f, 0.3f, false));
    // Makes sure a trail is in the edit table first. The host outlives the module, so the new pad
    // has to overwrite the old descriptor.
    ASSERT_EQ(Edit(0).kind, ModulationDesc::VOICE_TABLE_FIRST);
    module = std::make_unique<XYPadModule>(host);
    Frame(MouseState {});
    EXPECT_EQ(Edit(0).kind, ModulationDesc::ZERO);
    EXPECT_EQ(Edit(0).scale, 1.0f);
    EXPECT_EQ(module->Pad().trailCount, 0);
}

TEST_F(XYPadTest, TapSetsPlainValuesAndDragRecordsATrail)
{
    // Pressing and releasing on one spot leaves no trail, just the two values as the scale of a
    // ZERO descriptor.
    Frame(At(0.25f, 0.75f, true, true));
    Frame(At(0.25f, 0.75f, false));
    EXPECT_EQ(Edit(0).kind, ModulationDesc::ZERO);
    EXPECT_NEAR(Edit(0).scale, 0.25f, 0.01f);
    EXPECT_NEAR(Edit(1).scale, 0.75f, 0.01f);
    EXPECT_EQ(module->GetStrokeState(), -1);

    // The press and 299 moves give 300 points, of which the first 44 drop out. The oldest kept has
    // x = 0.1 + 0.8 * 44 / 300, about 0.217, just above the 0.2 tested below.
    Frame(At(0.1f, 0.1f, true, true));
    for (int i = 1; i < 300; ++i)
        Frame(At(0.1f + 0.8f * float(i) / 300.0f, 0.5f, true));
    Frame(At(0.9f, 0.5f, false));
    EXPECT_EQ(Edit(0).kind, ModulationDesc::VOICE_TABLE_FIRST);
    EXPECT_EQ(Edit(1).kind, ModulationDesc::VOICE_TABLE_SECOND);
    EXPECT_EQ(Edit(0).tableCount, XYPadControl::kMaxTrail);
    // The last 256 points are kept: the first of them is past the start of the drag.
    EXPECT_GT(Edit(0).table[0], 0.2f);
    // Even places in the table hold x, so 2 * 255 is the last of the 256 points. It lies at the
    // final move, not at the release, which adds no point.
    EXPECT_NEAR(Edit(0).table[2 * 255], 0.1f + 0.8f * 299.0f / 300.0f, 0.01f);
}

TEST_F(XYPadTest, ACableIntoTheOutputIsOverwrittenAndConsumersReplayPerVoiceAge)
{
    // A pad output is not an input, so a cable descriptor placed there lasts only until the panel
    // is drawn again.
    Edit(0) = ModulationDesc(ModulationDesc::CABLE);
    Frame(MouseState {});
    EXPECT_EQ(Edit(0).kind, ModulationDesc::ZERO);

    const float xs[] = { 0.1f, 0.5f, 0.9f };
    Frame(At(xs[0], 0.2f, true, true));
    Frame(At(xs[1], 0.4f, true));
    Frame(At(xs[2], 0.6f, true));
    Frame(At(xs[2], 0.6f, false));
    ASSERT_EQ(Edit(0).tableCount, 3);
    // The commit comes before the cables, which then carry the trail to inputs 7 and 8 of slot 1.
    host.Commit(0);
    host.ProcessCable(0, XYPadModule::kX, 1, 7);
    host.ProcessCable(0, XYPadModule::kY, 1, 8);
    const ModulationDesc& x = host.GetProcessModulations(1)[7];
    const ModulationDesc& y = host.GetProcessModulations(1)[8];
    VoderirFrame::Voice v(1, 60, 100.0f, 60.0f, false, 0);
    // Seven ages over three points show that the trail repeats: age 4 reads point 1, so x is 0.5
    // and y is 0.4.
    for (int age = 0; age < 7; ++age)
    {
        v.age = age;
        EXPECT_NEAR(x.ValueForVoice(&v, 0, 44100.0f, 0.0f), xs[age % 3], 0.01f) << age;
        EXPECT_NEAR(y.ValueForVoice(&v, 0, 44100.0f, 0.0f), 0.2f + 0.2f * float(age % 3), 0.01f) << age;
    }
}

TEST_F(XYPadTest, OnlyThePanelWritesTheEditTable)
{
    Frame(At(0.25f, 0.75f, true, true));
    Frame(At(0.25f, 0.75f, false));
    ASSERT_NEAR(Edit(0).scale, 0.25f, 0.01f);
    // Frames without the panel leave the edit table to the other threads that write it.
    Edit(0) = ModulationDesc(ModulationDesc::CABLE);
    // Calls the two processing steps directly, because Frame would draw the panel as well and so
    // write the table.
    for (int i = 0; i < 3; ++i)
    {
        module->ProcessFrame(&source.frame);
        module->PostProcess(&source.frame);
    }
    EXPECT_EQ(Edit(0).kind, ModulationDesc::CABLE);
    EXPECT_TRUE(host.posted.empty());
    Frame(MouseState {});
    EXPECT_EQ(Edit(0).kind, ModulationDesc::ZERO) << "the panel's next frame writes its own descriptor";
    EXPECT_NEAR(Edit(0).scale, 0.25f, 0.01f);
}

TEST_F(XYPadTest, FramePassesThroughAndKeepsTheLoudestVoice)
{
    source.Start(50001, 60.0f, 40.0f);
    source.Start(50002, 64.0f, 90.0f);
    source.Start(50003, 67.0f, 90.0f);
    EXPECT_EQ(module->ProcessFrame(&source.frame), &source.frame);
    // Two voices share level 90, and the first of them in the frame wins.
    EXPECT_EQ(module->Loudest().id, 50002);
    // With no voice left the loudest must go back to id 0 instead of keeping the last one.
    source.frame.voices.numVoices = 0;
    module->ProcessFrame(&source.frame);
    EXPECT_EQ(module->Loudest().id, 0);
}

// The audio side steps frames while the panel reads the voice it shows: never half of one.
TEST_F(XYPadTest, ThePanelReadsTheLoudestVoiceWholeWhileFramesStep)
{
    // Here ProcessFrame does the publishing, so it is the call that runs against the reader.
    EXPECT_EQ(CountTornVoiceReads([&](const VoderirFrame& frame) { module->ProcessFrame(&frame); },
                                  [&] { return module->Loudest(); }),
              0);
}
}
