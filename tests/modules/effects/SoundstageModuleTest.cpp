/*
 * Drives a soundstage module frame by frame against a recording display host and checks what it
 * draws and publishes. The fixture turns stage fractions into pointer states, Draw runs one frame
 * after dropping the records of the frame before, and Drag strings frames into press, move and
 * release. A drag leaves a trail in one of three markers. On release, a trail of two or more
 * points appears in modulation records 0 and 1, and the host's frame index walks the marker along
 * it.
 */
#include "DisplayTestHost.h"

#include "modules/effects/SoundstageModule.h"
#include "modules/effects/SoundstageProcessor.h"

#include "../../render/DrawRecordDump.h"

#include <gtest/gtest.h>

#include <cstring>

namespace soundstage_module_test
{
using namespace effect_tests;
using Soundstage::SoundstageModule;

struct SoundstageFixture : ::testing::Test
{
    DisplayTestHost host;
    SoundstageModule module { host };
    const Sprite panel { 300, 300 };
    const Sprite stage = SoundstageModule::StageOf(panel);

    // Presses count only while a slot from 1 to 99 has a non-zero hostId; without this one a Drag
    // would leave its marker without a trail.
    void SetUp() override { host.records[3].hostId = 7; } // a module in slot 3

    // A frame with the pointer at stage fractions (x, y upwards).
    MouseState At(float x, float y, bool pressed, bool justPressed = false) const
    {
        // The module's y grows upwards while the pointer's is measured from the top, so y = 0.9
        // becomes 0.1 of the stage height.
        MouseState m = PointerAt(stage, x, 1.0f - y);
        m.pressed = pressed ? 1 : 0;
        m.justPressed = justPressed ? 1 : 0;
        return m;
    }
    void Draw(MouseState mouse)
    {
        host.Forget();
        module.DrawControls(panel, mouse, NoPage());
    }
    // Presses at (x, y), drags through the further points and lets go.
    void Drag(std::initializer_list<FloatPoint> points)
    {
        bool first = true;
        for (FloatPoint p : points)
        {
            Draw(At(p.x, p.y, true, first));
            first = false;
        }
        // The list must hold at least one point, since its last element is read here. The release
        // frame repeats that point and adds nothing to the trail: three dragged points give a
        // trailCount of 3.
        const FloatPoint last = *(points.end() - 1);
        Draw(At(last.x, last.y, false));
    }
    // The marker boxes the last frame drew, left to right as drawn.
    std::vector<Sprite> Boxes() const
    {
        std::vector<Sprite> boxes;
        // Boxes are recognised by size alone, a fifth of the stage each way within 0.001, so
        // another sprite of that size would be counted too.
        for (const Sprite& s : host.sprites)
            if (std::abs(s.ww - 0.2f * stage.ww) < 1e-3f && std::abs(s.hh - 0.2f * stage.hh) < 1e-3f)
                boxes.push_back(s);
        return boxes;
    }
    static bool SameBytes(const ModulationDesc& a, const ModulationDesc& b)
    {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
};

// A trail of n points is walked with a period of 2(n - 1) frames, its end points being visited
// once per round. Three points give period 4, so frame 5 is at point 1, and frame -1 counts as
// frame 3, which is also point 1. Two points give period 2.
TEST_F(SoundstageFixture, AMarkerWalksItsTrailBackAndForth)
{
    const int visits[] = { 0, 1, 2, 1, 0, 1, 2, 1 };
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(SoundstageModule::TrailPoint(3, t), visits[t]) << t;
    EXPECT_EQ(SoundstageModule::TrailPoint(2, 5), 1);
    EXPECT_EQ(SoundstageModule::TrailPoint(3, -1), 1) << "a frame index below 0 walks on";

    Drag({ { 0.7f, 0.5f }, { 0.8f, 0.4f }, { 0.9f, 0.3f } });
    ASSERT_EQ(module.Marker(2).trailCount, 3);
    for (int t = 0; t < 7; ++t)
    {
        const FloatPoint p = module.MarkerPosition(2, t);
        EXPECT_EQ(p.x, module.Marker(2).trail[visits[t]][0]) << t;
        EXPECT_EQ(p.y, module.Marker(2).trail[visits[t]][1]) << t;
    }
    // One point: the marker rests on it.
    Drag({ { 0.3f, 0.5f } });
    ASSERT_EQ(module.Marker(0).trailCount, 1);
    EXPECT_EQ(module.MarkerPosition(0, 5).x, module.Marker(0).trail[0][0]);
}

TEST_F(SoundstageFixture, TheThreeBoxesLieApartAndAPressPicksUpTheOneUnderThePointer)
{
    Draw(MouseState {});
    const std::vector<Sprite> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    // With boxes 0.2 wide, markers 0, 1 and 2 span 0.2 to 0.4, 0.4 to 0.6 and 0.6 to 0.8, so
    // neighbours touch but do not overlap.
    const float centres[3] = { 0.3f, 0.5f, 0.7f };
    for (int m = 0; m < 3; ++m)
    {
        EXPECT_NEAR((boxes[size_t(m)].xx + 0.5f * boxes[size_t(m)].ww - stage.xx) / stage.ww, centres[m], 1e-4f);
        EXPECT_NEAR((boxes[size_t(m)].yy + 0.5f * boxes[size_t(m)].hh - stage.yy) / stage.hh, 0.5f, 1e-4f);
    }

    Draw(At(0.72f, 0.45f, true, true));
    EXPECT_EQ(module.GetDragged(), 2);
    EXPECT_EQ(Boxes().size(), 2u) << "the dragged marker's box is not drawn";
    Draw(At(0.72f, 0.45f, false));
    EXPECT_EQ(module.GetDragged(), -1);
    Draw(At(0.5f, 0.9f, true, true));
    EXPECT_EQ(module.GetDragged(), -1) << "beside every box";
}

TEST_F(SoundstageFixture, AReleasedTrailOfTwoPointsOrMoreBecomesRecordsZeroAndOne)
{
    const ModulationDesc before0 = module.Record(0), before1 = module.Record(1);
    EXPECT_EQ(before0.kind, ModulationDesc::ZERO);
    Drag({ { 0.5f, 0.5f } });
    EXPECT_EQ(module.Marker(1).trailCount, 1);
    EXPECT_TRUE(SameBytes(module.Record(0), before0)) << "one point publishes nothing";
    EXPECT_TRUE(SameBytes(module.Record(1), before1));

    // The new press starts the trail afresh: the point left by the drag before is gone, so the
    // count is 4 and not 5.
    Drag({ { 0.5f, 0.5f }, { 0.55f, 0.6f }, { 0.6f, 0.7f }, { 0.62f, 0.75f } });
    const XYPadControl& pad = module.Marker(1);
    ASSERT_EQ(pad.trailCount, 4);
    EXPECT_FALSE(pad.active);
    const int kinds[2] = { ModulationDesc::VOICE_TABLE_FIRST, ModulationDesc::VOICE_TABLE_SECOND };
    for (int r = 0; r < 2; ++r)
    {
        SCOPED_TRACE(r);
        const ModulationDesc& d = module.Record(r);
        EXPECT_EQ(d.kind, kinds[r]);
        EXPECT_EQ(d.tableCount, 4);
        // The record points straight at the marker's own trail storage, so it is usable only while
        // the module lives. tableCount counts points, not floats: 4 points are 8 floats.
        EXPECT_EQ(d.table, &pad.trail[0][0]);
        EXPECT_EQ(d.scale, 1.0f);
        EXPECT_EQ(d.high, 1.0f);
        EXPECT_EQ(d.level3, 0.15f);
    }
    EXPECT_NEAR(pad.trail[3][0], 0.62f, 0.01f);
    EXPECT_NEAR(pad.trail[3][1], 0.75f, 0.01f);
}

TEST_F(SoundstageFixture, WithNoModuleInTheRackPressesAreIgnored)
{
    host.records[3].hostId = 0;
    host.records[0].hostId = 5; // slot 0 is not one of the rack's 1..99
    Draw(At(0.3f, 0.5f, true, true));
    EXPECT_EQ(module.GetDragged(), -1);
    Draw(At(0.35f, 0.5f, true));
    EXPECT_EQ(module.Marker(0).trailCount, 0);
}

TEST_F(SoundstageFixture, TrailsAreDrawnAndPartlyReplayedByTheFrameIndex)
{
    Drag({ { 0.7f, 0.5f }, { 0.8f, 0.4f }, { 0.9f, 0.3f } });
    struct Case
    {
        int frameIndex, points;
    };
    // For three points the replay shows as many as the frame index modulo 4: none at frame 0, the
    // full trail at 3, one again at 5. No points means no line, while a single point still gives a
    // line record holding one pair.
    for (const Case c : { Case { 0, 0 }, Case { 2, 2 }, Case { 3, 3 }, Case { 5, 1 } })
    {
        host.frameIndex = c.frameIndex;
        Draw(MouseState {});
        SCOPED_TRACE(c.frameIndex);
        if (c.points == 0)
        {
            EXPECT_TRUE(host.lines.empty());
            continue;
        }
        ASSERT_EQ(host.lines.size(), 1u);
        EXPECT_FALSE(host.lines[0].pointLine);
        EXPECT_EQ(host.lines[0].values.size(), size_t(2 * c.points));
        EXPECT_FLOAT_EQ(host.lines[0].thickness, 0.03f);
        EXPECT_NEAR(host.lines[0].values[1], 1.0f - module.Marker(2).trail[0][1], 1e-6f) << "drawn downwards";
    }
    // Frame index 0 puts the marker back on its first trail point, near (0.7, 0.5), where this
    // press can pick it up. A replay would show nothing at that index, so the two pairs expected
    // below can only come from the live trail.
    host.frameIndex = 0;
    Draw(At(0.7f, 0.5f, true, true));
    Draw(At(0.75f, 0.55f, true));
    ASSERT_EQ(host.lines.size(), 1u);
    EXPECT_EQ(host.lines[0].values.size(), 4u) << "the dragged marker shows its whole trail";
}

TEST_F(SoundstageFixture, FacesNoticeStageAndProcessor)
{
    ModulationDesc* table = host.GetRenderModulations(0);
    table[2].SetValue(0.25);
    table[3] = ModulationDesc(ModulationDesc::CABLE);
    for (int i = 0; i < 21; ++i)
    {
        SCOPED_TRACE(i);
        SecretTexture face;
        module.DrawParameter(i, &face, false);
        const std::string colour = draw_record_dump::Text(face.colourList);
        const bool value = i == 0 || i == 1 || i == 2 || i == 4 || i == 9;
        if (i == 20)
            EXPECT_TRUE(face.IsEmpty());
        else if (value)
            EXPECT_TRUE(face.colourList.FindText("...")) << colour;
        else
            EXPECT_EQ(colour, "SetColour 808080e6\nEllipse 0 0 1 1 0\n");
    }

    module.PaintBackground("Soundstage");
    // The checks below find textures by position: the module's four come last, so the notice is at
    // the back and size() - 4 is the module's first.
    ASSERT_EQ(host.textures.size(), 2u + 24u + 4u) << "the base's, then the module's four";
    const SecretTexture& notice = *host.textures.back();
    EXPECT_TRUE(notice.colourList.FindText("INCOMPLETE/PREVIEW"));
    EXPECT_TRUE(notice.lightList.FindText("INCOMPLETE/PREVIEW"));
    const SecretTexture& first = *host.textures[host.textures.size() - 4];
    EXPECT_NE(draw_record_dump::Text(first.colourList).find("SetColour 808080ff"), std::string::npos);
    EXPECT_NE(draw_record_dump::Text(first.lightList).find("0.00999999978"), std::string::npos)
        << draw_record_dump::Text(first.lightList);
    bool floor = false;
    for (const auto& t : host.textures)
        floor = floor || draw_record_dump::Text(t->colourList).find("SetColour 666666ff\nEllipse 0.1") != std::string::npos;
    EXPECT_TRUE(floor) << "the stage floor's ellipse on the panel";

    Draw(MouseState {});
    EXPECT_EQ(host.colour, 0xffb0b000u);
    const Sprite place = panel.SubSprite(Bounds { 0.25f, 0.14f, 0.5f, 0.15f });
    bool shown = false;
    for (const Sprite& s : host.sprites)
        shown = shown || (s.xx == place.xx && s.yy == place.yy && s.ww == place.ww && s.hh == place.hh);
    EXPECT_TRUE(shown) << "the notice at (0.25, 0.14, 0.5, 0.15)";
    // On this panel, 300 high, the stage starts 90 + 9 = 99 below the top and is 162 high. The
    // notice ends at 0.29 of the height, 87, and so stays clear of it.
    EXPECT_EQ(stage.yy, panel.yy + 0.3f * panel.hh + 0.05f * 0.6f * panel.hh);
    EXPECT_EQ(stage.hh, 0.9f * 0.6f * panel.hh);

    SoundstageProcessor processor(host, 14);
    EXPECT_EQ(processor.GetName(), "Soundstage");
    EXPECT_EQ(processor.GetDisplayNameText(), "Soundstage");
    ByteBuffer writer;
    EXPECT_FALSE(processor.Module().Save(writer, nullptr)) << "nothing is kept in a patch";
    processor.Module().SetSampleRate(false, 48000, 128);
    EXPECT_EQ(processor.Module().GetSampleRate(), 48000);
}
} // namespace soundstage_module_test
