// The records that set pixels themselves and the height records: level fills, the cylinder
// profile, the angular ring, the colour wheel, the keyboard shading, ramps, bevels and brushes.
#include "RasterTestSupport.h"
#include "render/CanvasColor.h"
#include "render/PixelRecords.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    void AppendLevelRecord (DrawCommandList& list, uint8_t op, float x, float y, float w, float h, float level)
    {
        list.bytes.AppendByte (op);
        for (float v : { x, y, w, h, level })
            list.bytes.AppendFloat (v);
    }

    std::vector<int> Column (const juce::Image& image, int x, int b = 0)
    {
        std::vector<int> values;
        for (int y = 0; y < image.getHeight(); ++y)
            values.push_back (PixelByte (image, x, y, b));
        return values;
    }
}

TEST (PixelRecords, CylinderProfileRowsRiseToNineInTheMiddle)
{
    for (bool single : { true, false })
    {
        DrawCommandList list = CellList (3, 9);
        list.CylinderProfile (0, 0, 1, 1, 0.7f);
        const juce::Image image = Replayed (list, 3, 9, single);
        EXPECT_EQ (Column (image, 1), (std::vector<int> { 0, 4, 7, 9, 9, 9, 7, 4, 0 })) << single;
        if (! single)
        {
            EXPECT_EQ (Column (image, 1, 1), std::vector<int> (9, 0));
        }
    }
}

TEST (PixelRecords, LevelRecordsWriteOnlyInsideTheCellAndTheImage)
{
    // Raw records can reach past the cell on every side; nothing outside it changes.
    struct Case
    {
        uint8_t op;
        float x, y, w, h;
        bool single;
        int inCell;   // pixels of the 4 x 4 cell at (2, 2) written
    } cases[] = {
        { DrawCommandList::opLevelRectangle, -0.5f, 0.0f, 1.0f, 1.0f, false, 8 },
        { DrawCommandList::opLevelRectangle, 0.0f, 0.0f, 5.0f, 5.0f, true, 16 },
        { DrawCommandList::opLevelRectangle, 0.0f, 0.0f, 0.2f, 1.0f, false, 0 },   // under one pixel wide
        { DrawCommandList::opCylinderProfile, 0.0f, -1.0f, 1.0f, 3.0f, true, 16 },
        { DrawCommandList::opLevelEllipse, 0.0f, 0.0f, 1.0f, 1.0f, false, 0 },     // ARGB: nothing
        { DrawCommandList::opLevelEllipse, -2.0f, -2.0f, 5.0f, 5.0f, true, 16 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << int (c.op) << " at " << c.x << "," << c.y << " " << c.w << "x" << c.h);
        DrawCommandList list;
        list.Cell (2, 2, 4, 4);
        AppendLevelRecord (list, c.op, c.x, c.y, c.w, c.h, 1.0f);
        const juce::Image image = Replayed (list, 8, 8, c.single);
        EXPECT_EQ (CountSet (image, { 2, 2, 4, 4 }, 0), c.inCell);
        EXPECT_EQ (CountSet (image, image.getBounds(), 0), c.inCell);
        if (c.op == DrawCommandList::opLevelRectangle && ! c.single && c.inCell > 0)
        {
            for (int b = 0; b < 4; ++b)
                EXPECT_EQ (PixelByte (image, 2, 2, b), 255);
        }
    }
}

TEST (PixelRecords, LevelEllipseFillsTheInscribedEllipse)
{
    DrawCommandList list = CellList (9, 9);
    list.LevelEllipse (0, 0, 1, 1, 0.5f);
    list.LevelEllipse (0, 0, 1.0f / 9.0f, 1, 1.0f);  // one pixel wide: no pixels
    const juce::Image image = Replayed (list, 9, 9, true);
    EXPECT_EQ (PixelByte (image, 4, 4), 128);
    EXPECT_EQ (PixelByte (image, 4, 1), 128);
    EXPECT_EQ (PixelByte (image, 4, 0), 0);   // u = -0.5 lies on the ellipse, which is left out
    EXPECT_EQ (PixelByte (image, 0, 0), 0);
    EXPECT_EQ (PixelByte (image, 1, 1), 0);
    EXPECT_EQ (PixelByte (image, 0, 4), 0);
}

TEST (PixelRecords, AngleRingSpreadsItsRampOverTheTravel)
{
    struct Case
    {
        bool single;
        uint8_t mode;
        double scale, shift;  // t = scale * a - shift
        double from, to;      // the travel in the angle measure
    } cases[] = {
        { false, 0, 1.3, 0.15, 0.115, 0.885 },
        { true, 0, 1.12, 0.06, 0.054, 0.946 },
        { false, 1, 1.0, 0.0, 0.0, 1.0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "single " << c.single << " mode " << int (c.mode));
        DrawCommandList list = CellList (101, 101);
        list.AngleRing (0.5f, 0.5f, 0.3f, 0.5f, c.mode);
        const juce::Image image = Replayed (list, 101, 101, c.single);
        int checked = 0;
        for (int y = 0; y < 101; ++y)
            for (int x = 0; x < 101; ++x)
            {
                const double dx = x + 0.5 - 50.5, dy = y + 0.5 - 50.5, d = std::sqrt (dx * dx + dy * dy);
                const double a = PixelRecords::AngleMeasure (dx, dy);
                const uint8_t got = PixelByte (image, x, y);
                if (d < 30.3 - 0.01 || d > 50.5 + 0.01 || a < c.from - 0.002 || a > c.to + 0.002)
                {
                    ASSERT_EQ (got, 0) << x << "," << y;
                    continue;
                }
                if (d < 30.3 + 0.01 || d > 50.5 - 0.01 || a < c.from + 0.002 || a > c.to - 0.002)
                    continue;
                const double v = 1.0 - (c.scale * a - c.shift);
                ASSERT_NEAR (got, std::floor (v * 255.0 + 0.5), 1.0) << x << "," << y;
                ++checked;
            }
        EXPECT_GT (checked, 3000);
    }
}

TEST (PixelRecords, AngleRingModeFourLeavesGapsAtTheQuarterMarks)
{
    DrawCommandList list = CellList (101, 101);
    list.AngleRing (0.5f, 0.5f, 0.3f, 0.5f, 4);
    const juce::Image image = Replayed (list, 101, 101);
    // Straight below, left, above and right of the centre; then the diagonals between them.
    for (auto [x, y] : { std::pair { 50, 90 }, { 10, 50 }, { 50, 10 }, { 90, 50 } })
        EXPECT_EQ (PixelByte (image, x, y), 0) << x << "," << y;
    for (auto [x, y] : { std::pair { 22, 78 }, { 22, 22 }, { 78, 22 }, { 78, 78 } })
        EXPECT_NE (PixelByte (image, x, y), 0) << x << "," << y;
}

TEST (PixelRecords, ColourWheelWritesBlueRedGreenAlphaWithAMarkerBorder)
{
    DrawCommandList list = CellList (100, 100);
    list.ColourWheel (0.3f, 0.5f, 0.5f);
    const juce::Image image = Replayed (list, 100, 100);
    const auto bytes = [&] (int x, int y) {
        return std::vector<int> { PixelByte (image, x, y, 0), PixelByte (image, x, y, 1), PixelByte (image, x, y, 2),
                                  PixelByte (image, x, y, 3) };
    };
    const std::vector<int> marker { 55, 55, 55, 255 };
    EXPECT_EQ (bytes (0, 50), marker);
    EXPECT_EQ (bytes (4, 50), marker);
    EXPECT_EQ (bytes (50, 95), marker);
    EXPECT_EQ (bytes (50, 50), marker);  // the chosen value and saturation at the centre
    // The outer ring at hue ph, three-quarters saturated, full value.
    const int x = 50, y = 92;
    const double ph = std::atan2 (double (x - 50), double (y - 50)) / (2.0 * juce::MathConstants<double>::pi);
    const CanvasColor ring = CanvasColor::FromHSV (float (ph), 0.75f, 1.0f, 1.0f);
    EXPECT_EQ (bytes (x, y), (std::vector<int> { ring.b, ring.r, ring.g, ring.a }));
    // The gap between ring and disc.
    EXPECT_EQ (bytes (50, 50 + 34), marker);
    // Inside the disc away from the marker: hue 0.3 at (w - 0.25, u).
    const double u = (-20.0 / 30.0 + 1.0) / 2.0, w = 1.0 / 2.0;
    const CanvasColor disc = CanvasColor::FromHSV (0.3f, float (w - 0.25), float (u), 1.0f);
    EXPECT_EQ (bytes (30, 50), (std::vector<int> { disc.b, disc.r, disc.g, disc.a }));
}

TEST (PixelRecords, KeyboardShadingOnlyRaisesColourAndSetsAlpha)
{
    DrawCommandList flat = CellList (70, 20);
    flat.KeyboardShading (40, 66, 0.5f, 0.5f);
    const juce::Image even = Replayed (flat, 70, 20);
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ (PixelByte (even, 33, 5, b), b < 3 ? 128 : 255);

    // From 0 to 1 on 700 x 100: black keys at the tops of slots 1/7 and 2/7 shine at full level
    // (their g of 1.1 saturates rather than wrapping), the slot at 3/7 has none, and below the
    // black-key band only the floor of 0.1 is left.
    DrawCommandList keys = CellList (700, 100);
    keys.KeyboardShading (40, 66, 0.0f, 1.0f);
    const juce::Image image = Replayed (keys, 700, 100);
    EXPECT_EQ (PixelByte (image, 99, 30, 0), 255);
    EXPECT_EQ (PixelByte (image, 199, 30, 1), 255);
    EXPECT_EQ (PixelByte (image, 299, 30, 2), 26);
    EXPECT_EQ (PixelByte (image, 99, 80, 0), 26);

    // Bytes are only ever raised.
    DrawCommandList over = CellList (70, 20);
    over.ColouredRectangle (0, 0, 1, 1, 0, Color (0xff808080));
    over.KeyboardShading (40, 66, 0.0f, 0.1f);
    EXPECT_EQ (PixelByte (Replayed (over, 70, 20), 33, 15, 0), 128);
}

TEST (HeightRecords, HeightRectangleStepsAlongTheShorterSide)
{
    // sx -0.1, sy 0.1 on 40 x 80: four steps along x, levels from + (step i)^0.5, each step half
    // a pixel further in on every side.
    DrawCommandList list = CellList (40, 80);
    list.HeightRectangle (0, 0, 1, 1, 0.0f, -0.1f, 0.1f, 0.0f, 0.9f);
    const juce::Image image = Replayed (list, 40, 80);
    const int expected[] = { 70, 220, 242 };
    for (int x = 0; x < 3; ++x)
    {
        EXPECT_NEAR (PixelByte (image, x, 40), expected[x], 3) << x;
        EXPECT_NEAR (PixelByte (image, 39 - x, 40), expected[x], 3) << x;
        EXPECT_NEAR (PixelByte (image, 20, x), expected[x], 3) << x;
    }
    EXPECT_EQ (PixelByte (image, 20, 40), 242);

    // One step: a single rectangle at the from level.
    DrawCommandList single = CellList (40, 80);
    single.HeightRectangle (0, 0, 1, 1, 0.0f, 0.02f, 0.0f, 0.6f, 1.0f);
    EXPECT_EQ (PixelByte (Replayed (single, 40, 80), 0, 0), 153);
}

TEST (HeightRecords, HeightRampOfOneStepIsOneRoundedRectangle)
{
    DrawCommandList list = CellList (20, 20);
    list.HeightRamp (0, 0, 1, 1, 0.05f, 0.5f, 1.0f);
    const juce::Image image = Replayed (list, 20, 20);
    EXPECT_EQ (PixelByte (image, 10, 10), 128);
    EXPECT_EQ (PixelByte (image, 0, 0, 3), 0);  // corner radius half the side: a circle
}

TEST (HeightRecords, MetalBrushNeedsFineScaleOrACoarseBrush)
{
    DrawCommandList none = CellList (10, 10);
    none.HeightMetalBrush (0, 0, 1, 1, 0.2f, 0.9f);
    EXPECT_EQ (CountSet (Replayed (none, 10, 10), { 0, 0, 10, 10 }), 0);
    EXPECT_GT (CountSet (Replayed (none, 10, 10, false, 0.5f), { 0, 0, 10, 10 }), 0);

    // Straight: 1-pixel rows at 1, 4 and 7.
    DrawCommandList straight = CellList (10, 10);
    straight.HeightMetalBrush (0, 0, 1, 1, 0.3f, 0.9f);
    const juce::Image rows = Replayed (straight, 10, 10);
    std::vector<int> set;
    for (int y = 0; y < 10; ++y)
        if (PixelByte (rows, 5, y, 3) != 0)
            set.push_back (y);
    EXPECT_EQ (set, (std::vector<int> { 1, 4, 7 }));

    // Circular: rings at k = 1 and 3 only, so the middle stays empty.
    DrawCommandList rings = CellList (10, 10);
    rings.HeightMetalBrush (0, 0, 1, 1, 0.5f, 0.9f);
    const juce::Image circles = Replayed (rings, 10, 10);
    EXPECT_EQ (PixelByte (circles, 4, 4, 3), 0);
    EXPECT_GT (PixelByte (circles, 5, 3, 3), 0);
    EXPECT_GT (PixelByte (circles, 5, 1, 3), 0);
}
