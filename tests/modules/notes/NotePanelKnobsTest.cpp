// The Transposer and Dynamics panels on a recording module API: their knobs are working widgets
// that a drag turns, and their faces record what the knob shows.
#include "NoteModuleRig.h"

#include "../../render/DrawRecordDump.h"
#include "modules/notes/DynamicsModule.h"
#include "modules/notes/TransposeModule.h"
#include "render/MouseState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace note_tests;

namespace
{
const Sprite kPanel(300, 400);

// The panel drawn once for a press at the centre of bounds, once dragged up by dy, then released.
template <typename Module>
void DragUp(Module& module, Bounds bounds, int dy)
{
    alignas(64) unsigned char pageStorage[64] = {};
    RenderComponent& page = *reinterpret_cast<RenderComponent*>(pageStorage);
    // The rectangle comes from the module's own API, so the press lands on the knob as long as
    // bounds matches the place where the module lays it out.
    const Sprite knob = module.GetAPI().MakeSprite(kPanel, bounds, 1.0f);
    MouseState press;
    press.mx = int(knob.xx + knob.ww / 2.0f);
    press.my = int(knob.yy + knob.hh / 2.0f);
    // Both copies are taken before the button flags are set, so drag and release keep the pointer
    // position but start with no press flags.
    MouseState drag = press, release = press;
    press.pressed = press.justPressed = 1;
    module.DrawControls(kPanel, press, page);
    drag.pressed = drag.dragging = 1;
    // Screen y grows downward, so an upward drag is negative: dy 60 is passed on as -60. The whole
    // way is covered in one frame, which is why dy and ddy carry the same amount.
    drag.dy = -dy;
    drag.ddy = float(-dy);
    module.DrawControls(kPanel, drag, page);
    release.dy = -dy;
    release.dragRelease = 1;
    module.DrawControls(kPanel, release, page);
}

// Joins the colour, height and light lists in that fixed order, so two faces can be compared line
// by line over all three.
std::vector<std::string> Recorded(const SecretTexture& t)
{
    std::vector<std::string> lines;
    for (const DrawCommandList* list : { &t.colourList, &t.heightList, &t.lightList })
        for (const std::string& line : draw_record_dump::Lines(*list))
            lines.push_back(line);
    return lines;
}

std::vector<float> Values(TexturedFakeAPI& api)
{
    std::vector<float> v;
    for (int i = 0; i < 8; ++i)
        v.push_back(float(api.edit[size_t(i)].Value()));
    return v;
}

// Compares exactly, without a tolerance, so even a tiny stray change in another parameter shows.
// The second list must be at least as long as the first.
std::vector<int> ChangedParameters(const std::vector<float>& before, const std::vector<float>& after)
{
    std::vector<int> changed;
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i])
            changed.push_back(int(i));
    return changed;
}
}

TEST(NotePanelKnobs, ADragOnTheSemitonesKnobMovesParameter1AndItsFaceShowsTheShiftWithItsSteps)
{
    TexturedFakeAPI api;
    TransposeModule module(api, LoadData {});
    const auto before = Values(api);
    DragUp(module, Bounds { 0.0f, 0.12f, 0.5f, 0.22f }, 60);
    const auto after = Values(api);
    EXPECT_EQ(ChangedParameters(before, after), (std::vector<int> { TransposeModule::kSemitones }));
    EXPECT_GT(after[TransposeModule::kSemitones], before[TransposeModule::kSemitones]);

    // 19/24 * 24 - 12 = 7, hence the +7 expected below.
    api.edit[TransposeModule::kSemitones].SetValue(19.0 / 24.0);
    SecretTexture face;
    module.DrawParameter(TransposeModule::kSemitones, &face, true);
    EXPECT_EQ(module.Describe(TransposeModule::kSemitones, true)->text, "+7");
    EXPECT_TRUE(face.ContainsText("SEMITONES"));

    // The face is the knob face with its detents: the same as drawn with 25 steps, not without.
    for (const auto& [parameter, steps] : { std::pair { 1, 25 }, std::pair { 2, 101 }, std::pair { 3, 5 } })
    {
        SecretTexture drawn;
        module.DrawParameter(parameter, &drawn, true);
        const auto described = module.Describe(parameter, true);
        SecretTexture stepped, smooth;
        // Both reference faces take value, caption and text from Describe, so the step count is
        // the one thing that differs between them; the module's face must equal the first and
        // differ from the second.
        stepped.DrawValueLabel(described->value, 0.0f, 1.0f, true, api.style, described->caption.c_str(),
                               described->text.c_str(), steps);
        smooth.DrawValueLabel(described->value, 0.0f, 1.0f, true, api.style, described->caption.c_str(),
                              described->text.c_str(), 0);
        EXPECT_EQ(Recorded(drawn), Recorded(stepped)) << parameter;
        EXPECT_NE(Recorded(drawn), Recorded(smooth)) << parameter;
    }
}

TEST(NotePanelKnobs, DynamicsKnobsTurnParameters3To5AndTheirFacesCarryTheCaptions)
{
    // The bands are stacked without gaps: each is 0.22 high and starts where the one before ends,
    // at 0.11, 0.33 and 0.55.
    const Bounds knobs[3] = { { 0.0f, 0.11f, 1.0f, 0.22f }, { 0.0f, 0.33f, 1.0f, 0.22f }, { 0.0f, 0.55f, 1.0f, 0.22f } };
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(k);
        // Each knob gets a new API and module, so the values read before the drag are untouched
        // and an earlier drag can't show up as a change.
        TexturedFakeAPI api;
        DynamicsModule module(api, LoadData {});
        const auto before = Values(api);
        DragUp(module, knobs[k], 40);
        EXPECT_EQ(ChangedParameters(before, Values(api)), (std::vector<int> { DynamicsModule::kCompress + k }));
    }

    TexturedFakeAPI api;
    DynamicsModule module(api, LoadData {});
    const char* const captions[6] = { "STRIKE", "PRESSURE", "BRIGHTNESS", "COMPRESS", "HOLD PRESS", "TONE" };
    for (int i = 0; i < 6; ++i)
    {
        SecretTexture face;
        module.DrawParameter(i, &face, false);
        EXPECT_TRUE(face.ContainsText(captions[i])) << i;
    }
    SecretTexture none, sw;
    // Parameter 6 has no face and must leave the texture empty, while 7 records one and is
    // captioned A.
    module.DrawParameter(6, &none, false);
    EXPECT_TRUE(none.IsEmpty());
    module.DrawParameter(7, &sw, false);
    EXPECT_FALSE(sw.IsEmpty());
    EXPECT_EQ(module.Describe(7, false)->caption, "A");

    // The gains show their stored value, the knobs of the column their modulated one.
    api.edit[DynamicsModule::kStrike] = ModulationDesc(ModulationDesc::STRIKE);
    // Strike is read back from the scale of its edit entry, Tone from the entry's value, so the
    // two are set in different ways.
    api.edit[DynamicsModule::kStrike].scale = 0.8f;
    EXPECT_FLOAT_EQ(module.Describe(DynamicsModule::kStrike, false)->value, 0.8f);
    api.edit[DynamicsModule::kTone].SetValue(0.25);
    EXPECT_FLOAT_EQ(module.Describe(DynamicsModule::kTone, false)->value, 0.25f);
}
