/*
 * Pins the bytes that come out of colour construction and mixing, from floats, packed words and
 * greys to hues, blends and pitches, and also the defaults of a canvas style. Expected colours
 * mostly come from a helper that sets the channels directly, so they do not depend on the
 * conversions under test. The tests share no state and can run in any order.
 */
#include "render/Canvas2Style.h"
#include "render/CanvasColor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
    CanvasColor Bytes (int r, int g, int b, int a)
    {
        CanvasColor c;
        c.r = static_cast<uint8_t> (r);
        c.g = static_cast<uint8_t> (g);
        c.b = static_cast<uint8_t> (b);
        c.a = static_cast<uint8_t> (a);
        return c;
    }
}

// Found by argument lookup, so failures print the bytes.
static void PrintTo (const CanvasColor& c, std::ostream* os)
{
    *os << int (c.r) << "," << int (c.g) << "," << int (c.b) << "," << int (c.a);
}

TEST (CanvasColor, BuildsFromFloatsWordsAndGreys)
{
    EXPECT_EQ (CanvasColor(), Bytes (0, 0, 0, 0));
    EXPECT_EQ (CanvasColor (1.0f, 0.5f, -1.0f, 2.0f), Bytes (255, 128, 0, 255)) << "rounded and limited";
    // The float nearest 0.7 lies just below it, so its exact product with 255 is slightly under
    // 178.5. Rounded to float the product is 178.5, hence 179; the same sum in double would give
    // 178.
    EXPECT_EQ (CanvasColor (0.7f, 0.5f, 0.4f, 1.0f), Bytes (179, 128, 102, 255));
    // A NaN channel must become 0 before the conversion to a byte, which C++ leaves undefined for
    // NaN.
    EXPECT_EQ (CanvasColor (std::nanf (""), 0.0f, 0.0f, 1.0f), Bytes (0, 0, 0, 255));

    EXPECT_EQ (Color (0x11223344), Bytes (0x22, 0x33, 0x44, 0x11));
    EXPECT_EQ (Color (0xff808080), Bytes (128, 128, 128, 255));

    EXPECT_EQ (ColorGrey (0.5f), Bytes (128, 128, 128, 255));
    EXPECT_EQ (ColorGrey (1.0f), Bytes (255, 255, 255, 255));
    EXPECT_EQ (ColorGrey (-0.5f), Bytes (0, 0, 0, 255));
    // 1.2 * 255 is 306, and 306 - 256 leaves 50. Levels below 0 are limited to black instead.
    EXPECT_EQ (ColorGrey (1.2f), Bytes (50, 50, 50, 255)) << "levels above 1 wrap";
    EXPECT_EQ (ColorGrey (0.2f).r - ColorGrey (1.2f).r, 1) << "background + 1 is one step darker";

    // Memory order is red, green, blue, alpha.
    const CanvasColor c = Color (0x04030201);
    // Four different byte values make any swap of channels show up.
    unsigned char raw[4];
    std::memcpy (raw, &c, 4);
    EXPECT_EQ (raw[0], 3);
    EXPECT_EQ (raw[1], 2);
    EXPECT_EQ (raw[2], 1);
    EXPECT_EQ (raw[3], 4);
}

TEST (CanvasColor, FromHSVCoversEverySector)
{
    struct Case
    {
        float hue, saturation, value, alpha;
        CanvasColor expected;
    };
    // Hue is counted in turns, with a sector every sixth. For -0.25 the hue wraps to 0.75, which
    // is 4.5 sixths: halfway from blue to magenta, so red is 127.5, rounded to 128. In the row
    // with saturation 0.5, green and blue fall to 1 - 0.5, again 128.
    const Case cases[] = {
        { 0.0f, 1.0f, 1.0f, 1.0f, Bytes (255, 0, 0, 255) },
        { 1.0f, 1.0f, 1.0f, 1.0f, Bytes (255, 0, 0, 255) },        // a full turn is red again
        { 1.0f / 6, 1.0f, 1.0f, 1.0f, Bytes (255, 255, 0, 255) },
        { 2.0f / 6, 1.0f, 1.0f, 1.0f, Bytes (0, 255, 0, 255) },
        { 3.0f / 6, 1.0f, 1.0f, 1.0f, Bytes (0, 255, 255, 255) },
        { 4.0f / 6, 1.0f, 1.0f, 1.0f, Bytes (0, 0, 255, 255) },
        { 5.0f / 6, 1.0f, 1.0f, 1.0f, Bytes (255, 0, 255, 255) },
        { -0.25f, 1.0f, 1.0f, 1.0f, Bytes (128, 0, 255, 255) },     // negative hues wrap
        { 0.0f, 0.5f, 1.0f, 0.5f, Bytes (255, 128, 128, 128) },
        { 0.3f, 0.0f, 0.5f, 1.0f, Bytes (128, 128, 128, 255) },     // no saturation: grey of the value
        { 0.3f, -1.0f, 0.2f, 1.0f, Bytes (51, 51, 51, 255) },
        { 0.0f, 3.0f, 2.0f, 1.0f, Bytes (255, 0, 0, 255) },         // limited to 1
    };
    for (const auto& c : cases)
        EXPECT_EQ (CanvasColor::FromHSV (c.hue, c.saturation, c.value, c.alpha), c.expected)
            << c.hue << " " << c.saturation << " " << c.value;
}

TEST (Canvas2Style, DefaultsAreTheDefaultDepth)
{
    const Canvas2::Style style;
    EXPECT_FALSE (style.dark);
    EXPECT_FALSE (style.flat);
    EXPECT_FLOAT_EQ (style.titleColor, 0.65f);
    EXPECT_FLOAT_EQ (style.labelColor, 0.65f);
    EXPECT_FLOAT_EQ (style.backgroundColor, 0.2f);
    EXPECT_FLOAT_EQ (style.knobTextColor, 0.63f);
    EXPECT_FLOAT_EQ (style.knobColor, 0.3f);
    EXPECT_EQ (style.font, 1);
    EXPECT_FLOAT_EQ (style.scale, 1.0f);
}

TEST (CanvasColor, SingleHueColoursLerpAndPitchClasses)
{
    EXPECT_EQ (ColorOrange (1.0f), Bytes (255, 128, 0, 255)) << "127.5 rounds up";
    EXPECT_EQ (ColorRed (0.5f), Bytes (128, 0, 0, 255));
    EXPECT_EQ (ColorGreen (1.0f), Bytes (0, 255, 0, 255));
    EXPECT_EQ (ColorBlue (2.0f), Bytes (0, 0, 255, 255)) << "limited";
    EXPECT_EQ (ColorYellow (1.0f), Bytes (255, 255, 0, 255));
    EXPECT_EQ (ColorCyan (-1.0f), Bytes (0, 0, 0, 255));
    // Each channel is blended by itself, alpha included: 0 to 255 at one half is 127.5, rounded to
    // 128.
    EXPECT_EQ (ColorLerp (Bytes (0, 100, 200, 0), Bytes (255, 200, 0, 255), 0.5f), Bytes (128, 150, 100, 128));
    EXPECT_EQ (ColorLerp (Bytes (0, 0, 0, 0), Bytes (255, 255, 255, 255), 2.0f), Bytes (255, 255, 255, 255));

    EXPECT_EQ (PitchToColor (60.0f, 1.0f, 1.0f), PitchToColor (72.0f, 1.0f, 1.0f)) << "octaves share a colour";
    EXPECT_EQ (PitchToColor (60.0f, 1.0f, 1.0f), PitchToColor (-12.0f, 1.0f, 1.0f));
    // Cutting off the fraction would give 59, another pitch class.
    EXPECT_EQ (PitchToColor (59.6f, 0.5f, 1.0f), PitchToColor (60.0f, 0.5f, 1.0f)) << "rounded to a semitone";
    // C sits at place 0 of the circle of fifths (hue 4/12), G at place 1 (hue 3/12): a twelfth apart.
    EXPECT_EQ (PitchToColor (60.0f, 1.0f, 1.0f), CanvasColor::FromHSV (4.0f / 12.0f, 1.0f, 1.0f, 1.0f));
    // 67 is 7 semitones above a C; 7 * 7 = 49, which is 1 modulo 12, so the place is 1 and the hue
    // (4 - 1) / 12.
    EXPECT_EQ (PitchToColor (67.0f, 1.0f, 1.0f), CanvasColor::FromHSV (3.0f / 12.0f, 1.0f, 1.0f, 1.0f));
    // Guards the equalities above against a function that returns one colour for every pitch.
    EXPECT_NE (PitchToColor (60.0f, 1.0f, 1.0f), PitchToColor (67.0f, 1.0f, 1.0f));
    EXPECT_EQ (PitchToColor (std::nanf (""), 1.0f, 1.0f), PitchToColor (0.0f, 1.0f, 1.0f)) << "no overflow";
}
