// The widget recipes are the look of every panel: each variant is pinned by a snapshot of its
// records (STRANDEL_GOLDEN=print prints fresh snapshots with the full dumps for review), and the
// behaviours callers rely on are asserted directly.
#include "render/DrawShapes.h"

#include "DrawRecordDump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using draw_record_dump::Lines;

namespace
{
// One list per layer that the recipes draw into. Callers make a new one for a single draw, because
// record counts, hashes and back() would otherwise include records of an earlier draw.
struct Layers
{
    DrawCommandList height, colour, light;

    // The headings are part of the hashed text, so a record that moves from one list to another
    // changes the hash even when the record itself and the total count stay the same.
    std::string Dump() const
    {
        return "height:\n" + draw_record_dump::Text(height) + "colour:\n" + draw_record_dump::Text(colour)
            + "light:\n" + draw_record_dump::Text(light);
    }
};

// Sets the flat flag alone and leaves the other fields at the defaults of Canvas2::Style, so a
// change to those defaults can show up in the snapshots.
Canvas2::Style Styled(bool flat)
{
    Canvas2::Style s;
    s.flat = flat;
    return s;
}

// Both styles have namespace scope, so the captureless lambdas in the table below can name them
// directly.
const Canvas2::Style deep = Styled(false);
const Canvas2::Style flat = Styled(true);

// One call of a recipe with fixed arguments. The name must equal that of the snapshot at the same
// index.
struct Variant
{
    const char* name;
    std::function<void(Layers&)> draw;
};

// Paired with the snapshots by position, not looked up by name: a new variant needs its row at the
// same index in both tables.
const Variant variants[] = {
    {"display panel", [](Layers& l) { DrawDisplayPanelShape(l.colour, "Gain", 2, 1); }},
    {"knob face", [](Layers& l) { DrawKnobFaceShape(l.height, l.colour, l.light, 0.25f, 0.75f, false, false); }},
    {"knob face ramp cap, no ring", [](Layers& l) { DrawKnobFaceShape(l.height, l.colour, l.light, 0, 1, true, true); }},
    {"knob label", [](Layers& l) { DrawKnobLabelShape(l.height, l.colour, l.light, true, deep, nullptr); }},
    {"knob label caption", [](Layers& l) { DrawKnobLabelShape(l.height, l.colour, l.light, true, deep, "Mix"); }},
    {"knob label unlit", [](Layers& l) { DrawKnobLabelShape(l.height, l.colour, l.light, false, deep, nullptr); }},
    {"knob label flat", [](Layers& l) { DrawKnobLabelShape(l.height, l.colour, l.light, true, flat, nullptr); }},
    {"knob label flat caption", [](Layers& l) { DrawKnobLabelShape(l.height, l.colour, l.light, true, flat, "Mix"); }},
    {"value label", [](Layers& l) { DrawValueLabel(l.height, l.colour, l.light, 0.456f, 0, true, deep, nullptr, nullptr); }},
    {"value label caption", [](Layers& l) { DrawValueLabel(l.height, l.colour, l.light, 0.5f, 3, true, deep, "Rate", nullptr); }},
    {"value label text", [](Layers& l) { DrawValueLabel(l.height, l.colour, l.light, 0.5f, 0, false, deep, nullptr, "1 kHz"); }},
    {"value label flat", [](Layers& l) { DrawValueLabel(l.height, l.colour, l.light, 0.75f, 0, true, flat, nullptr, nullptr); }},
    {"value label flat caption", [](Layers& l) { DrawValueLabel(l.height, l.colour, l.light, 0.75f, 0, true, flat, "Rate", nullptr); }},
    {"value label flat unlit", [](Layers& l) { DrawValueLabel(l.height, l.colour, l.light, 0.75f, 0, false, flat, nullptr, nullptr); }},
    {"icon label raised", [](Layers& l) { DrawIconLabelShape(l.height, l.colour, l.light, true, deep); }},
    {"icon label flat", [](Layers& l) { DrawIconLabelShape(l.height, l.colour, l.light, true, flat); }},
    {"switch >", [](Layers& l) { DrawLabelledSwitchShape(l.height, l.colour, l.light, '>', false, deep); }},
    {"switch O pressed", [](Layers& l) { DrawLabelledSwitchShape(l.height, l.colour, l.light, 'O', true, deep); }},
    {"switch S", [](Layers& l) { DrawLabelledSwitchShape(l.height, l.colour, l.light, 'S', false, deep); }},
    {"switch A flat", [](Layers& l) { DrawLabelledSwitchShape(l.height, l.colour, l.light, 'A', false, flat); }},
    {"lamp switch 4", [](Layers& l) { DrawLampSwitchShape(l.height, l.colour, l.light, false, true, deep, 4); }},
    {"lamp switch pressed", [](Layers& l) { DrawLampSwitchShape(l.height, l.colour, l.light, true, false, deep, 0); }},
    {"lamp switch flat on", [](Layers& l) { DrawLampSwitchShape(l.height, l.colour, l.light, false, true, flat, 0); }},
    {"badge", [](Layers& l) { DrawBadgeShape(l.height, l.colour, l.light); }},
    {"meter face lit", [](Layers& l) { DrawMeterFaceShape(l.height, l.colour, l.light, true, deep); }},
    {"meter face flat lit", [](Layers& l) { DrawMeterFaceShape(l.height, l.colour, l.light, true, flat); }},
    {"meter face flat unlit", [](Layers& l) { DrawMeterFaceShape(l.height, l.colour, l.light, false, flat); }},
};

// The count is kept beside the hash because it tells a reader whether records were added or
// removed, or whether the count held and the contents changed.
struct Snapshot
{
    const char* name;
    size_t records;
    unsigned long long hash;
};

// Records in the three lists, and a hash of their dump.
const Snapshot snapshots[] = {
    {"display panel", 6, 0x6f7c6e00629d3f6bull},
    {"knob face", 98, 0x8ef4de9cf9073938ull},
    {"knob face ramp cap, no ring", 96, 0x91bb99b6d8d18143ull},
    {"knob label", 15, 0xd0169fe43a3376bbull},
    {"knob label caption", 17, 0x8e81fb73df03db0full},
    {"knob label unlit", 14, 0x24fe33a7796e014aull},
    {"knob label flat", 8, 0x9eace175f74debf7ull},
    {"knob label flat caption", 10, 0x3a4ef6be47cf728full},
    {"value label", 16, 0xd06485690b35c1e1ull},
    {"value label caption", 16, 0x3588f2d9b589d745ull},
    {"value label text", 16, 0xa91de2e0eec3da0bull},
    {"value label flat", 12, 0xb79cbd3328f0748full},
    {"value label flat caption", 12, 0x268d542757eaefebull},
    {"value label flat unlit", 10, 0x0612df301842d98dull},
    {"icon label raised", 10, 0x5868e2732975de42ull},
    {"icon label flat", 7, 0x869a49512c293fb4ull},
    {"switch >", 15, 0x67fb1f3452b2b086ull},
    {"switch O pressed", 16, 0x6b2bfa4fcc84ab19ull},
    {"switch S", 13, 0x62d66f658ae03d89ull},
    {"switch A flat", 9, 0xd5e7ec6e8154f607ull},
    {"lamp switch 4", 16, 0xcd0681a722e7e43dull},
    {"lamp switch pressed", 16, 0x481c14be7909ff93ull},
    {"lamp switch flat on", 15, 0xccecea809c0088baull},
    {"badge", 3, 0x16f90529c048e8bfull},
    {"meter face lit", 9, 0x1dd4138994e3ac3dull},
    {"meter face flat lit", 8, 0x2aa099b579f7e960ull},
    {"meter face flat unlit", 6, 0x51a73ab085e31accull},
};

// Draws each variant into empty layers, then either prints a fresh table row or compares name,
// count and hash with the stored row. In print mode nothing is compared, so a passing run there
// says nothing about the recipes.
TEST(DrawShapes, EveryRecipeVariantMatchesItsSnapshot)
{
    const char* golden = std::getenv("STRANDEL_GOLDEN");
    // Another value of the variable, or none, leaves the test in comparing mode.
    const bool print = golden != nullptr && std::string(golden) == "print";
    // Unequal tables would make the loop read past the end of the snapshots. Print mode may run
    // with unequal tables, since it leaves each round before it touches them, and that is how the
    // row for a new variant is obtained.
    ASSERT_TRUE(print || std::size(snapshots) == std::size(variants));
    for (size_t i = 0; i < std::size(variants); ++i)
    {
        Layers l;
        variants[i].draw(l);
        const std::string dump = l.Dump();
        const size_t records = Lines(l.height).size() + Lines(l.colour).size() + Lines(l.light).size();
        const unsigned long long hash = draw_record_dump::Hash(dump);
        if (print)
        {
            // The dump goes out as a block comment followed by a row in the form of the snapshot
            // table, with the hash padded to 16 hex digits, so the row can be pasted in as it is.
            std::printf("/* %s\n%s*/\n    {\"%s\", %zu, 0x%016llxull},\n", variants[i].name, dump.c_str(),
                        variants[i].name, records, hash);
            continue;
        }
        // A name mismatch shows that the two tables are out of step, in which case the count and
        // hash below belong to different recipes.
        EXPECT_STREQ(snapshots[i].name, variants[i].name);
        EXPECT_EQ(records, snapshots[i].records) << variants[i].name << "\n" << dump;
        EXPECT_EQ(hash, snapshots[i].hash) << variants[i].name << "\n" << dump;
    }
}

// Returns the records that begin with the prefix, in drawing order. Searching backwards from
// position 0 can match at the very start alone, so a caption that contains the word "Line" is not
// taken for a line record.
std::vector<std::string> Starting(const DrawCommandList& list, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : Lines(list))
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

// The pointer line and the number come from the same value but are treated differently: the step
// count moves the pointer, while the text keeps the value that was passed in.
TEST(DrawShapes, ValueLabelQuantisesThePointerButShowsTheValue)
{
    // Draws into fresh layers and returns the pointer's line records first and the text records
    // second, both from the colour list.
    const auto pointerOf = [](float value, int steps, const Canvas2::Style& style) {
        Layers l;
        DrawValueLabel(l.height, l.colour, l.light, value, steps, true, style, nullptr, nullptr);
        return std::make_pair(Starting(l.colour, "Line"), Starting(l.colour, "Text"));
    };
    const auto [pointer, text] = pointerOf(0.3f, 5, deep);
    ASSERT_EQ(pointer.size(), 1u);
    // Five positions from 0 to 1 lie 0.25 apart, so a value of 0.3 lands on 0.25. Its record must
    // equal that of 0.25 drawn with no steps.
    EXPECT_EQ(pointer, pointerOf(0.25f, 0, deep).first) << "5 steps at 0.3 point at 0.25";
    EXPECT_EQ(pointer, pointerOf(0.3f, -5, deep).first) << "a negative count quantises alike";
    ASSERT_EQ(text.size(), 1u);
    // The value is shown in hundredths: 0.3 gives 30, where the quantised 0.25 would have given
    // 25. Below, 0.456 gives 46, so the number is rounded and not cut off.
    EXPECT_EQ(text[0], "Text 0.100000001 0.25 0.800000012 0.5 1 1 \"30\"");
    // A single step leaves no interval between positions to snap to, so the pointer for 0.3 must
    // differ from the one at 0.25.
    EXPECT_NE(pointerOf(0.3f, 1, deep).first, pointer) << "one step draws the value itself";
    EXPECT_EQ(pointerOf(0.456f, 0, deep).second.at(0), "Text 0.100000001 0.25 0.800000012 0.5 1 1 \"46\"");

    // Not flat, a count of 0 or less draws the pointer in the background grey.
    Layers l;
    DrawValueLabel(l.height, l.colour, l.light, 0.5f, 0, true, deep, nullptr, nullptr);
    const auto fills = Lines(l.colour);
    const auto line = std::find_if(fills.begin(), fills.end(), [](auto& s) { return s.rfind("Line", 0) == 0; });
    // The next line reads the record before the pointer, which needs the pointer not to be the
    // first one. An empty list fails here too, as its begin and end are equal.
    ASSERT_NE(line, fills.begin());
    // A colour record applies to what is drawn after it, so the pointer's colour is read from the
    // record directly in front of its line.
    EXPECT_EQ(*(line - 1), "SetColour 333333ff");
}

// Null and empty captions differ: null adds no text record, while "" adds one with empty text.
// Neither shrinks the knob, which is why the two height lists must be identical.
TEST(DrawShapes, ValueLabelCaptionCases)
{
    Layers empty, none;
    DrawValueLabel(empty.height, empty.colour, empty.light, 0.5f, 0, true, deep, "", nullptr);
    DrawValueLabel(none.height, none.colour, none.light, 0.5f, 0, true, deep, nullptr, nullptr);
    const auto emptyTexts = Starting(empty.colour, "Text");
    ASSERT_EQ(emptyTexts.size(), 2u) << "an empty caption and the value";
    EXPECT_EQ(emptyTexts[0], "Text 0 0.75 1 0.25 1 1 \"\"");
    EXPECT_EQ(emptyTexts[1], "Text 0.100000001 0.25 0.800000012 0.5 1 1 \"50\"");
    EXPECT_EQ(Lines(empty.height), Lines(none.height)) << "the knob at full size, as without a caption";
    EXPECT_EQ(Starting(none.colour, "Text").size(), 1u);
}

// With a caption the knob occupies a smaller box, and the value text must keep its place relative
// to that box. The fractions 0.1, 0.25, 0.8 and 0.5 are the ones the uncaptioned label uses over
// the whole texture.
TEST(DrawShapes, ACaptionedValueLabelShowsItsValueTextInsideTheSmallerKnob)
{
    struct Case
    {
        const Canvas2::Style* style;
        float x, y, size; // the knob's box within the texture
    };
    const Case cases[] = { { &deep, 0.1f, 0.0f, 0.8f }, { &flat, 0.2f, 0.1f, 0.6f } };
    for (const auto& c : cases)
    {
        Layers l;
        DrawValueLabel(l.height, l.colour, l.light, 0.74f, 0, true, *c.style, "GAIN", "-3dB");
        const auto texts = Starting(l.colour, "Text");
        ASSERT_EQ(texts.size(), 2u) << "the caption and the value text";
        EXPECT_NE(texts[0].find("\"GAIN\""), std::string::npos);
        float x, y, w, h;
        int lines = 0;
        char shown[16] = {};
        // Six conversions are stored: four floats, the line count and the text. The number skipped
        // by %*d is not counted, and the width 15 leaves room for the terminator in the
        // 16-character buffer.
        ASSERT_EQ(std::sscanf(texts[1].c_str(), "Text %f %f %f %f %d %*d \"%15[^\"]\"", &x, &y, &w, &h, &lines, shown), 6)
            << texts[1];
        EXPECT_STREQ(shown, "-3dB");
        // For the deep style this is 0.1 + 0.1 * 0.8 = 0.18, and for the flat one 0.2 + 0.1 * 0.6
        // = 0.26.
        EXPECT_FLOAT_EQ(x, c.x + 0.1f * c.size);
        EXPECT_FLOAT_EQ(y, c.y + 0.25f * c.size);
        EXPECT_FLOAT_EQ(w, 0.8f * c.size);
        EXPECT_FLOAT_EQ(h, 0.5f * c.size);
        // A caller's value text is laid out with 2 here, where the computed numbers in the tests
        // above have 1.
        EXPECT_EQ(lines, 2);

        Layers captionOnly;
        DrawValueLabel(captionOnly.height, captionOnly.colour, captionOnly.light, 0.74f, 0, true, *c.style, "GAIN", "");
        // The one record left is the caption. An empty value text suppresses the number, whereas a
        // null one lets the label show the value itself.
        EXPECT_EQ(Starting(captionOnly.colour, "Text").size(), 1u) << "an empty value text draws none";
    }
}

// The ticks are the line records of the light list. Their number stays at 42 whatever the range,
// and from and to set the angles they are spread over.
TEST(DrawShapes, KnobFaceTicksFollowTheRange)
{
    const auto tickLines = [](float from, float to) {
        Layers l;
        DrawKnobFaceShape(l.height, l.colour, l.light, from, to, false, false);
        return Starting(l.light, "Line");
    };
    const auto full = tickLines(0, 1);
    ASSERT_EQ(full.size(), 42u);
    // The first tick points at 1.2 pi (down-left), the last at 2.8 pi (down-right).
    const auto endOf = [](const std::string& line) {
        float x1, y1, x2, y2;
        std::sscanf(line.c_str(), "Line %f %f %f %f", &x1, &y1, &x2, &y2);
        return std::atan2(double(y2 - 0.5f), double(x2 - 0.5f)) + 3.14159265358979 / 2;
    };
    // atan2 covers a single turn, so whole turns have to be removed before comparing. The last
    // tick comes out as 0.8 pi, and 0.8 pi - 2.8 pi = -2 pi, which remainder folds to 0.
    EXPECT_NEAR(std::remainder(endOf(full.front()) - 1.2 * 3.14159265358979, 2 * 3.14159265358979), 0, 1e-5);
    EXPECT_NEAR(std::remainder(endOf(full.back()) - 2.8 * 3.14159265358979, 2 * 3.14159265358979), 0, 1e-5);
    const auto same = tickLines(0.4f, 0.4f);
    // An empty range still draws all the ticks, one on top of another at the same angle, so each
    // record equals the first.
    EXPECT_EQ(std::count(same.begin(), same.end(), same.front()), 42);
}

// Checks records that depend on an argument, and layers that must stay empty, so that a failure
// names the part where a snapshot would just report a different hash.
TEST(DrawShapes, OptionalParts)
{
    Layers unlit, lit;
    DrawKnobLabelShape(unlit.height, unlit.colour, unlit.light, false, flat, "A");
    DrawKnobLabelShape(lit.height, lit.colour, lit.light, true, flat, "A");
    EXPECT_TRUE(Starting(unlit.light, "LevelEllipse").empty());
    EXPECT_EQ(Starting(lit.light, "LevelEllipse").size(), 1u);

    Layers a;
    DrawLabelledSwitchShape(a.height, a.colour, a.light, 'A', false, deep);
    // The letter has to be the last colour record, because anything drawn after it could cover it.
    EXPECT_EQ(Lines(a.colour).back(), "Text 0.25 0.25 0.5 0.5 1 1 \"A\"");

    Layers meterLit, meterUnlit;
    DrawMeterFaceShape(meterLit.height, meterLit.colour, meterLit.light, true, flat);
    DrawMeterFaceShape(meterUnlit.height, meterUnlit.colour, meterUnlit.light, false, flat);
    // Being lit adds exactly two records to the flat meter's colour list.
    EXPECT_EQ(Lines(meterLit.colour).size(), Lines(meterUnlit.colour).size() + 2) << "the lit centre bar";
    EXPECT_EQ(meterUnlit.height.GetLength(), 0);

    Layers badge;
    DrawBadgeShape(badge.height, badge.colour, badge.light);
    EXPECT_EQ(badge.height.GetLength(), 0);
}

// Both stops are pinned: 0x99 is 153 and 0x6d is 109, so the second has about 0.71 of the first
// one's brightness at the same full opacity.
TEST(DrawShapes, DisplayPanelGradientDarkensTheSecondStop)
{
    DrawCommandList list;
    DrawDisplayPanelShape(list, "X", 1, 1);
    const auto gradients = Starting(list, "SetGradient");
    ASSERT_EQ(gradients.size(), 1u);
    EXPECT_EQ(gradients[0], "SetGradient 2 0.5 0.5 0.5 1.85000002 0 0%:999999ff 100%:6d6d6dff");
}

// Building the string stops at the first null character, so a path that was cut short or split by
// a stray null gives a smaller length. An intended change to the path needs this number updated.
TEST(DrawShapes, SwitchIconPathIsStoredWhole)
{
    EXPECT_EQ(std::string(switchIconPath).size(), 425u);
}
}
