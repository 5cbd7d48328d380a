/*
 * Checks how a texture numbers itself, takes its size and atlas placement, and records drawing
 * commands into its colour, height and light lists. The drawing cases call a Draw method and
 * compare the text dump of a list, one line per record, so a change in order, colour or position
 * shows up. Numbers in the dumps are floats printed with nine digits, which is why 0.9 reads
 * 0.899999976. Where a test asks whether a call recorded anything, it first resets the list's
 * changed flag by hand, because drawing leaves it set.
 */
#include "render/SecretTexture.h"

#include "DrawRecordDump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <thread>
#include <vector>

using draw_record_dump::Lines;

namespace
{
// Keeps the dump lines that begin with prefix, in record order. Searching backwards from position
// 0 can match only at the start of the line.
std::vector<std::string> Starting(const DrawCommandList& list, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : Lines(list))
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

TEST(SecretTexture, IdsAreUniqueAndIncreasingAcrossThreads)
{
    SecretTexture first, second;
    EXPECT_GT(first.GetId(), 0);
    // The exact step of one holds only because no other thread is creating textures yet; the
    // threaded part below asks for uniqueness alone.
    EXPECT_EQ(second.GetId(), first.GetId() + 1);

    // Module interfaces build their pools on loading threads while pages build on the render thread.
    constexpr int perThread = 500;
    // Each thread appends to its own inner vector and the outer one is not resized once they run,
    // so no lock is needed.
    std::vector<std::vector<int32_t>> ids(4);
    std::vector<std::thread> threads;
    for (auto& list : ids)
        threads.emplace_back([&list] {
            // Each texture dies as soon as its id is read, so the check also covers ids being
            // handed out again after their owner is gone.
            for (int i = 0; i < perThread; ++i)
                list.push_back(SecretTexture().GetId());
        });
    // The lists may be read only after every thread has been joined.
    for (auto& t : threads)
        t.join();
    std::set<int32_t> all;
    for (const auto& list : ids)
        all.insert(list.begin(), list.end());
    // The set drops duplicates, so it reaches 4 * 500 = 2000 entries only if no id was given out
    // twice.
    EXPECT_EQ(all.size(), 4u * perThread);
    // The set is sorted, so its first element is the lowest id from the threads, and it must lie
    // above those made before them.
    EXPECT_GT(*all.begin(), second.GetId());
}

TEST(SecretTexture, NewTextureState)
{
    SecretTexture t;
    EXPECT_EQ(t.kind, SecretTexture::lit);
    EXPECT_EQ(t.pixelWidth, 0);
    EXPECT_EQ(t.GetReductionX(), 1);
    EXPECT_EQ(t.GetReductionY(), 1);
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_FALSE(t.IsDirty());
    EXPECT_TRUE(t.PlacementFits()) << "uniform both ways fits even when never placed";
    // Filled with 9 so that a zero afterwards proves the call wrote the value.
    float rect[4] = {9, 9, 9, 9};
    t.GetAtlasRect(rect);
    EXPECT_EQ(rect[2], 0.0f);
}

TEST(SecretTexture, PixelSizeRules)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        int32_t kind;
        std::vector<std::pair<float, float>> sizes;
        int32_t w, h;
    };
    // Sizes are rounded, so 299.5 by 10.2 becomes 300 by 10. A pair with a side that rounds to 0,
    // is NaN or infinite, or does not fit in 32 bits is refused whole: 64 by 64 survives {3.0e9,
    // 10}. Kind 1 takes the latest good size, kind 2 keeps its first. The last case uses
    // 2147483520, the largest float below 2^31, which must still pass.
    const Case cases[] = {
        {1, {{0.4f, 300.0f}}, 0, 0},
        {1, {{299.5f, 10.2f}}, 300, 10},
        {1, {{64, 64}, {128, 128}}, 128, 128},
        {2, {{64, 64}, {128, 128}}, 64, 64},
        {1, {{64, 64}, {nan, 10}}, 64, 64},
        {1, {{64, 64}, {10, inf}}, 64, 64},
        {1, {{64, 64}, {3.0e9f, 10}}, 64, 64},
        {1, {{2147483520.0f, 1.5f}}, 2147483520, 2},
    };
    for (const Case& c : cases)
    {
        SecretTexture t;
        t.kind = c.kind;
        for (auto [w, h] : c.sizes)
            t.SetPixelSize(w, h);
        EXPECT_EQ(t.pixelWidth, c.w) << c.kind << " " << c.sizes.back().first;
        EXPECT_EQ(t.pixelHeight, c.h) << c.kind << " " << c.sizes.back().first;
    }

    SecretTexture sized, inheriting;
    sized.SetPixelSize(40, 30);
    inheriting.SetPixelSize(10, 20);
    // Only a side that is 0 is inherited: the width stays 10 and the height becomes 30.
    inheriting.pixelHeight = 0;
    inheriting.InheritSize(sized);
    EXPECT_EQ(inheriting.pixelWidth, 10);
    EXPECT_EQ(inheriting.pixelHeight, 30);
}

TEST(SecretTexture, ReductionsListsAndClearing)
{
    SecretTexture t;
    // A divisor of 0 or below leaves that axis as it was, so x stays 1 while y becomes 4. Values
    // above 255 are capped, as 300 shows.
    t.SetReduction(0, 4);
    EXPECT_EQ(t.GetReductionX(), 1);
    EXPECT_EQ(t.GetReductionY(), 4);
    t.SetReduction(300, -1);
    EXPECT_EQ(t.GetReductionX(), 255) << "a divisor never wraps to 0";
    EXPECT_EQ(t.GetReductionY(), 4);

    EXPECT_EQ(&t.GetList(0), &t.colourList);
    EXPECT_EQ(&t.GetList(1), &t.heightList);
    EXPECT_EQ(&t.GetList(2), &t.lightList);
    // An index outside 0 to 2, on either side, falls back to the colour list.
    EXPECT_EQ(&t.GetList(5), &t.colourList);
    EXPECT_EQ(&static_cast<const Texture&>(t).GetList(-1), &t.colourList);

    t.DrawLine(0, 0, 1, 1, 0.1f, 0.5f);
    // Resetting the flag keeps the line just drawn from being what marks this list as changed; a
    // texture emptied by Clear is both empty and dirty.
    t.colourList.changed = false;
    t.Clear();
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_TRUE(t.IsDirty());

    t.placementX = 5;
    t.placementWidth = 7;
    // Only the size is zeroed; the position keeps its old value.
    t.ResetPlacement();
    EXPECT_EQ(t.placementX, 5);
    EXPECT_EQ(t.GetAtlasWidth(), 0);
}

TEST(SecretTexture, PlacementFitsByUniformity)
{
    struct Case
    {
        // Bit 1 of the flags waives the width check and bit 2 the height check. So flag 1 accepts
        // a width of 3 but still needs the height of 25, flag 2 is the reverse, and flag 3 fits
        // even at 0 by 0. On a checked side one pixel too few is a miss.
        int32_t flags, placedW, placedH;
        bool fits;
    };
    // A 100 by 50 texture at reduction 2 needs 50 by 25.
    const Case cases[] = {
        {3, 0, 0, true}, {0, 50, 25, true}, {0, 49, 25, false}, {0, 50, 24, false},
        {1, 3, 25, true}, {1, 3, 24, false}, {2, 50, 3, true}, {2, 49, 3, false},
    };
    for (const Case& c : cases)
    {
        SecretTexture t;
        t.SetPixelSize(100, 50);
        t.SetReduction(2, 2);
        t.colourList.UniformFlags = c.flags;
        t.placementWidth = c.placedW;
        t.placementHeight = c.placedH;
        EXPECT_EQ(t.PlacementFits(), c.fits) << c.flags << " " << c.placedW << "x" << c.placedH;
    }
}

TEST(SecretTexture, ValueBoxAndSelectorCellSkipWhatTheyHold)
{
    Canvas2::Style style;
    SecretTexture box;
    box.DrawValueBox("12 dB", 0.3f, 1, style, false, false, false, 0.2f);
    const std::string first = draw_record_dump::Text(box.colourList);
    // Text varies in both directions, so neither flag may survive; a leftover one would let
    // PlacementFits accept a placement that is too small.
    EXPECT_EQ(box.colourList.UniformFlags, 0);
    // With the flag reset, a second call that cleared and redrew the same records would show up as
    // dirty even though the dump is equal.
    box.colourList.changed = false;
    box.DrawValueBox("12 dB", 0.3f, 1, style, false, false, false, 0.2f);
    EXPECT_FALSE(box.IsDirty()) << "the same text is not recorded again";
    EXPECT_EQ(draw_record_dump::Text(box.colourList), first);
    box.DrawValueBox("13 dB", 0.3f, 1, style, false, false, false, 0.2f);
    EXPECT_TRUE(box.IsDirty());
    // A single Text line means the new value replaced the old one instead of being recorded on top
    // of it.
    EXPECT_EQ(Starting(box.colourList, "Text"),
              std::vector<std::string>{"Text 0.0500000007 0.120000005 0.899999976 0.800000012 1 0 \"13 dB\""});

    SecretTexture cell;
    cell.DrawSelectorCell("Pad");
    EXPECT_EQ(Starting(cell.colourList, "Text").size(), 1u);
    EXPECT_EQ(Starting(cell.heightList, "Text").size(), 1u);
    EXPECT_EQ(cell.colourList.UniformFlags, 0);
    // The value box compares its text, but the selector cell only asks whether the texture holds
    // something: one record in the light list is enough to keep it from drawing.
    SecretTexture used;
    used.lightList.LevelRectangle(0, 0, 1, 1, 1);
    used.DrawSelectorCell("Pad");
    EXPECT_EQ(used.colourList.GetLength(), 0) << "any record at all counts as drawn";
}

TEST(SecretTexture, GreyLabelKeepsTheLightList)
{
    SecretTexture t;
    // The tag comes first so that the lists have contents. The grey label must then replace the
    // colour list, leaving exactly its own four records, and keep the tag's light list as it is.
    t.DrawTag("tag");
    const std::string light = draw_record_dump::Text(t.lightList);
    t.DrawGreyLabel("Grey");
    EXPECT_EQ(draw_record_dump::Text(t.lightList), light);
    EXPECT_EQ(Lines(t.colourList),
              (std::vector<std::string>{"SetColour 606060ff", "Rectangle 0 0 1 1 0", "SetColour 222222ff",
                                        "Text 0 0 1 1 1 0 \"Grey\""}));
}

TEST(SecretTexture, GradientButtonGreys)
{
    SecretTexture t;
    t.DrawGradientButton("Go");
    const auto gradients = Starting(t.colourList, "SetGradient");
    ASSERT_EQ(gradients.size(), 2u);
    // The two gradients meet at half height: the first runs from y 0 to 0.5 and ends in 5d5d5d,
    // the colour the second starts with, so the button shows no seam.
    EXPECT_EQ(gradients[0], "SetGradient 3 0.5 0 0.5 0.5 0 0%:aaaaaaff 15%:707070ff 100%:5d5d5dff");
    EXPECT_EQ(gradients[1], "SetGradient 3 0.5 0.5 0.5 1 0 0%:5d5d5dff 80%:565656ff 100%:383838ff");
    EXPECT_EQ(Lines(t.colourList).back(), "Text 0 0.100000001 1 0.800000012 1 1 \"Go\"");
}

TEST(SecretTexture, CaptionPlacement)
{
    SecretTexture two;
    // Both captions are 0.45 wide and touch in the middle: the left one covers 0.05 to 0.5, the
    // right one 0.5 to 0.95.
    two.DrawTwoCaptions("L", "R", 0.9f, 0.05f);
    EXPECT_EQ(Lines(two.colourList),
              (std::vector<std::string>{"SetColour 1a1a1aff", "Text 0.0500000007 0.899999976 0.449999988 0.0500000007 1 1 \"L\"",
                                        "Text 0.5 0.899999976 0.449999988 0.0500000007 1 1 \"R\""}));

    SecretTexture one;
    // A width of 0 means up to the right edge, here 1 - 0.2 = 0.8, and a height of 0 becomes 0.05.
    one.DrawCaption("C", 0.2f, 0.5f, 0, 0, 1.0f);
    EXPECT_EQ(Lines(one.colourList),
              (std::vector<std::string>{"SetColour ffffffff", "Text 0.200000003 0.5 0.800000012 0.0500000007 1 1 \"C\""}));

    SecretTexture three;
    three.DrawThreeCaptions("a", nullptr, "c", 0.1f, 0.1f);
    EXPECT_EQ(Starting(three.colourList, "Text").size(), 2u) << "a null text places nothing";

    // Enough texts for the largest grid. Smaller layouts take the first ones, so the last text
    // drawn equals the number of cells.
    const char* texts[12] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
    struct GridCase
    {
        const char* name;
        // Lambdas without captures convert to a plain function pointer, which lets methods with
        // different parameters share one table.
        void (*draw)(SecretTexture&, const char* const*);
        // The number of Text records in the colour list, and of all records in the height list.
        size_t texts, ridges;
        // The last colour record, which pins down both the filling order and the place of the
        // final cell.
        const char* last;
    };
    const GridCase grids[] = {
        {"2x3", [](SecretTexture& t, const char* const* s) { t.DrawCaptionGrid2x3(s, true); }, 6, 1,
         "Text 0.5 0.939999998 0.5 0.0500000007 1 1 \"6\""},
        {"3x2", [](SecretTexture& t, const char* const* s) { t.DrawCaptionGrid3x2(s); }, 6, 0,
         "Text 0.639999986 0.699999988 0.330000013 0.0700000003 1 1 \"6\""},
        {"3x3", [](SecretTexture& t, const char* const* s) { t.DrawCaptionGrid3x3(s, false); }, 9, 0,
         "Text 0.660000026 0.939999998 0.330000013 0.0500000007 1 1 \"9\""},
        {"4x3", [](SecretTexture& t, const char* const* s) { t.DrawCaptionGrid4x3(s); }, 12, 1,
         "Text 0.75 0.930000007 0.25 0.0500000007 1 1 \"12\""},
        {"wide first", [](SecretTexture& t, const char* const* s) { t.DrawCaptionsWideFirst(s); }, 4, 0,
         "Text 0.5 0.930000007 0.5 0.0500000007 1 1 \"4\""},
        {"wide last", [](SecretTexture& t, const char* const* s) { t.DrawCaptionsWideLast(s); }, 4, 0,
         "Text 0 0.930000007 1 0.0500000007 1 1 \"4\""},
        {"wide middle", [](SecretTexture& t, const char* const* s) { t.DrawCaptionsWideMiddle(s); }, 5, 0,
         "Text 0.5 0.930000007 0.5 0.0500000007 1 1 \"5\""},
        {"narrow", [](SecretTexture& t, const char* const* s) { t.DrawCaptionsNarrow(s); }, 5, 0,
         "Text 0 0.930000007 1 0.0500000007 1 1 \"5\""},
    };
    for (const GridCase& g : grids)
    {
        SecretTexture t;
        g.draw(t, texts);
        EXPECT_EQ(Starting(t.colourList, "Text").size(), g.texts) << g.name;
        EXPECT_EQ(Lines(t.colourList).back(), g.last) << g.name;
        EXPECT_EQ(Lines(t.heightList).size(), g.ridges) << g.name;
        // A null array must leave out every caption; the layout may not read its elements.
        SecretTexture none;
        g.draw(none, nullptr);
        EXPECT_TRUE(Starting(none.colourList, "Text").empty()) << g.name;
    }
}

TEST(SecretTexture, SwitchChoosesItsRecipeByLabel)
{
    Canvas2::Style style;
    // Each label gets a fresh texture, so the rings found come from that label's recipe alone.
    const auto rings = [&](char label) {
        SecretTexture t;
        t.DrawSwitch(label, false, true, style);
        return Starting(t.lightList, "AngleRing");
    };
    EXPECT_EQ(rings('4'), std::vector<std::string>{"AngleRing 0.5 0.5 0.375 0.5 4"});
    EXPECT_EQ(rings(' '), std::vector<std::string>{"AngleRing 0.5 0.5 0.349999994 0.439999998 1"});
    EXPECT_TRUE(rings('>').empty()) << "the labelled switch has no ring";
}

TEST(SecretTexture, SingleShapesGoToTheirLayers)
{
    SecretTexture t;
    t.DrawEllipse(Bounds{0, 0, 1, 1}, 0, 0.5f, true);
    EXPECT_EQ(Lines(t.lightList), (std::vector<std::string>{"SetColour ffffffff", "Ellipse 0 0 1 1 0"}));
    t.DrawRectangle(Bounds{0, 0, 1, 1}, 0.1f, 0, 0.5f);
    EXPECT_EQ(Lines(t.colourList).back(), "RoundedRectangle 0 0 1 1 0.100000001 0");
    t.DrawLogo(1, 0, 0, 1, 1, 0, 0, 1);
    t.DrawLogo(2, 0, 0, 1, 1, 0, 0, 1);
    const auto logos = Starting(t.colourList, "SvgPath");
    ASSERT_EQ(logos.size(), 2u);
    EXPECT_NE(logos[0], logos[1]);
    // The colour wheel starts the texture afresh: the rectangle and logos disappear from the
    // colour list and the ellipse from the light list.
    t.DrawColourWheel(0.1f, 0.2f, 0.3f);
    EXPECT_EQ(Lines(t.colourList), std::vector<std::string>{"ColourWheel 0.100000001 0.200000003 0.300000012"});
    EXPECT_TRUE(t.lightList.GetLength() == 0);
    // The wheel's single record is the baseline here: a fill colour recorded before the null check
    // would raise the count to 2.
    t.DrawText(nullptr, Bounds{0, 0, 1, 1}, 0.5f, 1, 1);
    t.DrawLightText(nullptr, Bounds{0, 0, 1, 1}, 0.5f, 1, 1);
    t.DrawCaption(nullptr, 0, 0, 0, 0, 0.5f);
    EXPECT_EQ(Lines(t.colourList).size(), 1u) << "a null text records nothing, not even its fill";
    EXPECT_EQ(t.lightList.GetLength(), 0);
}
}
