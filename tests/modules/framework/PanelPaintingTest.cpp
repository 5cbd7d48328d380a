// The module base records its panel: the header and body in PaintBackground, and every
// parameter face through DrawParameter and PaintKnob, on textures that its API hands out.
#include "FakeModuleAPI.h"
#include "TestModule.h"
#include "TexturedFakeAPI.h"

#include "../../render/DrawRecordDump.h"
#include "modules/framework/KeyRecords.h"
#include "modules/framework/SecretModuleAPI.h"
#include "render/MouseState.h"
#include "render/SecretTexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using draw_record_dump::Lines;

namespace
{
// The cast result is dereferenced unchecked, so each texture passed in must really be a
// SecretTexture; its colour and light lists are what the tests read.
SecretTexture& Recording(Texture* t) { return *dynamic_cast<SecretTexture*>(t); }

// Keeps list order and returns an empty vector when nothing matches. Searching backwards from
// position 0 can match only at the start of a line, so a prefix found further along does not
// count.
std::vector<std::string> Starting(const DrawCommandList& list, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : Lines(list))
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

TEST(PanelPainting, BackgroundRecordsHeaderGradientGlowTitleAndBody)
{
    TexturedFakeAPI api;
    TestModule module(api, LoadData {});
    // Header and body are textures 0 and 1, requested while the module is constructed. The
    // assertion ends the test before the indexing below could run past the end.
    ASSERT_GE(api.textures.size(), 26u);
    module.PaintBackground("GAIN");
    EXPECT_EQ(api.invalidations, 1);

    SecretTexture& header = *api.textures[0];
    SecretTexture& body = *api.textures[1];
    // The grey level 0.2 becomes 0.2 * 255 = 51, printed as 33 in hexadecimal, with full alpha.
    // The body is one flat fill of the unit square.
    EXPECT_EQ(Lines(body.colourList), (std::vector<std::string> {"SetColour 333333ff", "Rectangle 0 0 1 1 0"}));
    // g = 0.2: 2g, 1.33g and g at 0, 12 and 50 percent.
    EXPECT_EQ(Lines(header.colourList),
              (std::vector<std::string> {"SetGradient 3 0.5 0 0.5 0.5 0 0%:666666ff 12%:444444ff 50%:333333ff",
                                         "RoundedRectangle 0 0 1 1 0.00999999978 0", "SetColour a6a6a6ff",
                                         "Text 0 0 1 0.550000012 1 0 \"GAIN\""}));
    // Glow goes into the light list, apart from the colour list, so each has to be checked by
    // itself.
    EXPECT_EQ(Lines(header.lightList), (std::vector<std::string> {"LevelRectangle 0 0 1 0.5 0.600000024"}));
    // Both colour lists are joined into one text. If a second paint appended instead of clearing
    // first, the later text would be longer and the comparison would fail.
    const std::string before = draw_record_dump::Text(header.colourList) + draw_record_dump::Text(body.colourList);
    module.PaintBackground("GAIN");
    EXPECT_EQ(draw_record_dump::Text(header.colourList) + draw_record_dump::Text(body.colourList), before)
        << "a repaint replaces the panel";

    TexturedFakeAPI flatApi;
    // In the flat style the header starts with the plain base colour, the same 33 as the body,
    // where the other style sets a gradient.
    flatApi.style.flat = true;
    TestModule flat(flatApi, LoadData {});
    flat.PaintBackground("GAIN");
    EXPECT_EQ(Lines(flatApi.textures[0]->colourList).at(0), "SetColour 333333ff");
}

TEST(PanelPainting, ParameterFacesByKind)
{
    TexturedFakeAPI api;
    TestModule module(api, LoadData {});
    // Parameter faces read their values from this table, so writing to it changes what the next
    // DrawParameter records.
    ModulationDesc* edit = api.GetRenderModulations(0);
    edit[3].SetValue(0.456);
    edit[4].kind = ModulationDesc::CABLE;

    // Clearing first leaves just this one draw in the lists. The returned reference is to the
    // parameter's own texture, so drawing the same parameter again replaces what it shows.
    const auto faceOf = [&](int i, bool focused) -> SecretTexture& {
        Texture* t = module.GetParameterTexture(i);
        t->Clear();
        module.DrawParameter(i, t, focused);
        return Recording(t);
    };
    EXPECT_EQ(Starting(faceOf(0, true).lightList, "AngleRing"),
              std::vector<std::string> {"AngleRing 0.5 0.5 0.349999994 0.439999998 1"}) << "the power lamp switch";
    EXPECT_EQ(Starting(faceOf(1, false).colourList, "SvgPath").size(), 1u) << "the sync switch icon";
    const auto value = Starting(faceOf(3, false).colourList, "Text");
    ASSERT_EQ(value.size(), 1u) << "the value is the caption";
    // 0.456 is shown as a rounded percentage: 45.6 becomes 46. The caption fills the bottom
    // quarter, from 0.75 down with a height of 0.25.
    EXPECT_EQ(value[0], "Text 0 0.75 1 0.25 1 1 \"46\"");
    EXPECT_TRUE(Starting(faceOf(4, false).colourList, "Text").empty()) << "a cable shows an uncaptioned knob";
    EXPECT_TRUE(Starting(faceOf(9, true).lightList, "LevelEllipse").size() == 1u) << "focused knobs are lit";

    // PaintKnob takes the value from the parameter index but draws on whatever texture it is
    // given, so one texture serves for parameters 5, 4 and 24 as long as it is cleared in between.
    Texture* knob = module.GetParameterTexture(5);
    module.PaintKnob(5, knob, false, "Drive");
    EXPECT_EQ(Starting(Recording(knob).colourList, "Text"),
              (std::vector<std::string> {"Text 0 0.75 1 0.25 1 1 \"Drive\"",
                                         "Text 0.180000007 0.200000003 0.640000045 0.400000006 2 1 \"0\""}))
        << "the caption, and the value inside the smaller knob";
    knob->Clear();
    // Parameter 4 is still the cable set above. DrawParameter writes no text for it, whereas
    // PaintKnob records the caption it was handed, empty or not.
    module.PaintKnob(4, knob, false, "");
    EXPECT_EQ(Starting(Recording(knob).colourList, "Text"), std::vector<std::string> {"Text 0 0.75 1 0.25 1 1 \"\""})
        << "a cable's knob keeps even an empty caption";
    knob->Clear();
    // Index 24 records nothing, not even the caption, so the cleared texture stays empty.
    module.PaintKnob(24, knob, false, "Drive");
    EXPECT_TRUE(knob->IsEmpty());
}
}

namespace
{
// Through a hosting processor and its real per-module API: the pool's textures record the panel.
TEST(PanelPainting, AHostedModulePaintsItsPanelIntoThePool)
{
    constexpr int kSlot = 12;
    FakeModuleAPI host;
    TestModuleProcessor processor(host, kSlot, LoadData {});
    auto& api = dynamic_cast<SecretModuleAPI&>(processor.Module().GetAPI());
    // The value goes in through the host's table for slot 12 and must come out on the face drawn
    // by the module, which shows that the per-module API reads the right slot.
    host.GetRenderModulations(kSlot)[3].SetValue(0.456);

    processor.InvalidatePanel();
    Sprite parent(300, 200);
    MouseState mouse;
    KeyRecords keys;
    alignas(64) unsigned char pageStorage[64] = {};
    // No RenderComponent is ever constructed here; the reference only fills the parameter. A
    // module that reads its page would need a real one.
    RenderComponent& page = *reinterpret_cast<RenderComponent*>(pageStorage); // the base never touches it
    processor.RefreshPanel(parent, mouse, keys, page, true);

    const auto& sprites = api.GetDrawList();
    ASSERT_GE(sprites.size(), 2u);
    // Pool positions are fixed: 7 is the header, 8 the body, and the face of parameter i is at 9 +
    // i, so parameter 3 is entry 12.
    SecretTexture* header = api.GetPoolEntry(7);
    SecretTexture* body = api.GetPoolEntry(8);
    EXPECT_EQ(sprites[0].texture, header);
    EXPECT_EQ(sprites[1].texture, body);
    // Textures take their pixel size from the sprites on screen, rounded to the nearest whole
    // pixel.
    EXPECT_EQ(header->pixelWidth, int(std::lround(sprites[0].ww)));
    EXPECT_EQ(header->pixelHeight, int(std::lround(sprites[0].hh)));
    EXPECT_EQ(body->pixelHeight, int(std::lround(sprites[1].hh)));

    EXPECT_EQ(Lines(header->colourList).at(0), "SetGradient 3 0.5 0 0.5 0.5 0 0%:666666ff 12%:444444ff 50%:333333ff");
    EXPECT_EQ(Lines(header->lightList), (std::vector<std::string> {"LevelRectangle 0 0 1 0.5 0.600000024"}));
    EXPECT_TRUE(header->ContainsText("Test Module"));

    auto* face = dynamic_cast<SecretTexture*>(processor.Module().GetParameterTexture(3));
    ASSERT_EQ(face, api.GetPoolEntry(9 + 3));
    EXPECT_TRUE(face->ContainsText("46"));
    const std::string recorded = draw_record_dump::Text(face->colourList);
    processor.RefreshPanel(parent, mouse, keys, page, true);
    EXPECT_EQ(draw_record_dump::Text(face->colourList), recorded) << "a redraw replaces the face";
}
}
