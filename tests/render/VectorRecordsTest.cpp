// What the records drawn through the graphics context put into pixels: colour byte order,
// gradient stops, outlines laid inside, the light layer's rectangle, circles, plots, polylines,
// SVG paths and bitmaps.
#include "RasterTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    // The smallest rectangle holding every pixel whose alpha is above half.
    juce::Rectangle<int> Covered (const juce::Image& image)
    {
        juce::Rectangle<int> box;
        bool any = false;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (PixelByte (image, x, y, 3) > 128)
                {
                    const juce::Rectangle<int> p (x, y, 1, 1);
                    box = any ? box.getUnion (p) : p;
                    any = true;
                }
        return box;
    }

    void AppendGradient (DrawCommandList& list, uint8_t count, const uint8_t* positions, const uint32_t* colours)
    {
        GradientFill fill;
        fill.count = count;
        fill.x1 = 0.0f;
        fill.y1 = 0.5f;
        fill.x2 = 1.0f;
        fill.y2 = 0.5f;
        for (int i = 0; i < 3; ++i)
        {
            fill.positions[i] = positions[i];
            fill.colors[i] = Color (colours[i]);
        }
        list.SetGradient (fill);
    }
}

TEST (VectorRecords, RecordColoursArriveInCanvasColorOrder)
{
    DrawCommandList list = CellList (2, 2);
    list.ColouredRectangle (0, 0, 1, 1, 0, Color (0xff102030));
    const juce::Image image = Replayed (list, 2, 2);
    const uint8_t colour[4] = { 0x10, 0x20, 0x30, 0xff };
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ (PixelByte (image, 1, 1, b), colour[b]);
}

TEST (VectorRecords, GradientStopsAreInsertedByPosition)
{
    // The first stop sits at 0 whatever its byte; 250 counts as 100; a later stop at 50 goes
    // before it.
    const uint8_t positions[3] = { 80, 250, 50 };
    const uint32_t colours[3] = { 0xff000000, 0xffffffff, 0xff808080 };
    DrawCommandList list = CellList (101, 1);
    AppendGradient (list, 3, positions, colours);
    list.Rectangle (0, 0, 1, 1, 0);
    const juce::Image image = Replayed (list, 101, 1);
    EXPECT_NEAR (PixelByte (image, 0, 0, 0), 0, 3);
    EXPECT_NEAR (PixelByte (image, 50, 0, 0), 128, 3);
    EXPECT_NEAR (PixelByte (image, 100, 0, 0), 255, 3);
    EXPECT_NEAR (PixelByte (image, 25, 0, 0), 64, 4);
}

TEST (VectorRecords, RectangleOutlinesLieInside)
{
    struct Case
    {
        float thickness;
        int insideX;      // a pixel on the band
        int holeX;        // -1 when the band fills the rectangle
    } cases[] = { { 0.25f, 14, 15 }, { 1.0f, 19, -1 } };
    for (const Case& c : cases)
    {
        DrawCommandList list = CellList (40, 40);
        list.Rectangle (0.25f, 0.25f, 0.5f, 0.5f, c.thickness);
        const juce::Image image = Replayed (list, 40, 40);
        EXPECT_EQ (Covered (image), juce::Rectangle<int> (10, 10, 20, 20)) << c.thickness;
        EXPECT_EQ (PixelByte (image, c.insideX, c.insideX, 3), 255);
        if (c.holeX >= 0)
        {
            EXPECT_EQ (PixelByte (image, c.holeX, c.holeX, 3), 0);
        }
    }
}

TEST (VectorRecords, FilledRectangleOnTheLightLayerMarksTheWholeCell)
{
    DrawCommandList list;
    list.Cell (2, 2, 4, 4);
    list.Rectangle (0.4f, 0.4f, 0.1f, 0.1f, 0);
    const juce::Image image = Replayed (list, 8, 8, true);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ (PixelByte (image, x, y), (x >= 2 && x < 6 && y >= 2 && y < 6) ? 2 : 0) << x << "," << y;
}

TEST (VectorRecords, EllipseWidthsMinusOneAndZeroMakeCircles)
{
    struct Case
    {
        float x, w, h;
        juce::Rectangle<int> covered;
    } cases[] = {
        { 0.5f, -1.0f, 0.5f, { 50, 0, 50, 50 } },  // x moves left by the circle's width
        { 0.5f, 0.0f, 0.5f, { 100, 0, 50, 50 } },
        { 0.1f, 0.2f, 0.0f, { 20, 0, 40, 40 } },   // h 0: as tall as wide
    };
    for (const Case& c : cases)
    {
        DrawCommandList list = CellList (200, 100);
        list.Ellipse (c.x, 0.0f, c.w, c.h, 0.0f);
        EXPECT_EQ (Covered (Replayed (list, 200, 100)), c.covered) << c.w << " " << c.h;
    }
}

TEST (VectorRecords, PlotDrawsOneDotPerValue)
{
    const float values[] = { 1.0f, 0.0f, -1.0f, 0.0f };
    DrawCommandList list = CellList (100, 50);
    list.Plot (0, 0, 1, 0.8f, 0.5f, values, 4);
    const juce::Image image = Replayed (list, 100, 50);
    EXPECT_EQ (CountSet (image, image.getBounds()), 4);
    for (auto [x, y] : { std::pair { 0, 0 }, { 25, 20 }, { 50, 40 }, { 75, 20 } })
        EXPECT_EQ (PixelByte (image, x, y, 3), 255) << x << "," << y;
}

TEST (VectorRecords, PolylineFillsWithoutThicknessAndStrokesWithIt)
{
    const float triangle[] = { 0.1f, 0.1f, 0.9f, 0.1f, 0.1f, 0.9f };
    DrawCommandList filled = CellList (40, 40), stroked = CellList (40, 40);
    filled.Polyline (triangle, 3, 0.0f, Color (0xffffffff));
    stroked.Polyline (triangle, 3, 2.0f, Color (0xffffffff));
    const juce::Image a = Replayed (filled, 40, 40), b = Replayed (stroked, 40, 40);
    EXPECT_EQ (PixelByte (a, 12, 12, 3), 255);
    EXPECT_EQ (PixelByte (b, 12, 12, 3), 0);
    EXPECT_EQ (PixelByte (b, 20, 4, 3), 255);   // on the first segment
    EXPECT_EQ (PixelByte (b, 4, 20, 3), 0);     // the path is not closed: no third side
    EXPECT_EQ (PixelByte (a, 30, 30, 3), 0);
}

TEST (VectorRecords, SvgPathsFitTheirRectangleAndFlipForNegativeHeights)
{
    for (float h : { 1.0f, -1.0f })
    {
        DrawCommandList list = CellList (20, 20);
        list.SvgPath ("M0 0 L10 0 L0 10 Z", 0, 0, 1, h);
        const juce::Image image = Replayed (list, 20, 20);
        EXPECT_EQ (PixelByte (image, 8, 3, 3), h > 0 ? 255 : 0) << h;
        EXPECT_EQ (PixelByte (image, 4, 17, 3), h > 0 ? 0 : 255) << h;
        EXPECT_EQ (PixelByte (image, 17, 4, 3), 0) << h;
    }
}

TEST (VectorRecords, PieSegmentsRunClockwiseFromTheTop)
{
    DrawCommandList list = CellList (40, 40);
    list.PieSegment (0, 0, 1, 1, 0.0f, juce::MathConstants<float>::pi, 0.5f);
    const juce::Image image = Replayed (list, 40, 40);
    EXPECT_EQ (PixelByte (image, 35, 20, 3), 255);  // right half, on the ring
    EXPECT_EQ (PixelByte (image, 5, 20, 3), 0);     // left half
    EXPECT_EQ (PixelByte (image, 22, 20, 3), 0);    // the hole
}

TEST (VectorRecords, BitmapSwapsGreenAndBlueAndIsNotScaled)
{
    const uint8_t pixel[4] = { 10, 20, 30, 255 };
    DrawCommandList list;
    list.Cell (3, 2, 8, 8);
    list.SetColour (Color (0x40ffffff));  // the fill's opacity does not reach the bitmap
    list.Bitmap (pixel, 4, 1, 1);
    const juce::Image image = Replayed (list, 12, 12);
    const uint8_t texel[4] = { 10, 30, 20, 255 };
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ (PixelByte (image, 3, 2, b), texel[b]);
    EXPECT_EQ (CountSet (image, image.getBounds()), 1);

    // A recorded pixel is already premultiplied: it is stored as it is, not weighted again, and
    // a colour byte above its alpha is limited to it.
    const uint8_t halfWhite[8] = { 128, 128, 128, 128, 200, 10, 60, 100 };
    DrawCommandList translucent;
    translucent.Cell (0, 0, 8, 8);
    translucent.Bitmap (halfWhite, 8, 2, 1);
    const juce::Image half = Replayed (translucent, 12, 12);
    const uint8_t expected[2][4] = { { 128, 128, 128, 128 }, { 100, 60, 10, 100 } };
    for (int x = 0; x < 2; ++x)
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ (PixelByte (half, x, 0, b), expected[x][b]) << "pixel " << x << " byte " << b;
}

TEST (VectorRecords, LightRectangleStopsAtTheImageEdge)
{
    // A cell reaching past the image: only the image's part of it is marked.
    DrawCommandList list;
    list.Cell (4, 4, 100, 100);
    list.Rectangle (0, 0, 1, 1, 0);
    const juce::Image image = Replayed (list, 8, 8, true);
    EXPECT_EQ (CountSet (image, image.getBounds(), 0), 16);
    EXPECT_EQ (PixelByte (image, 7, 7), 2);
}
