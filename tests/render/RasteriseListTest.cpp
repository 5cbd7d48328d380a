// The two list interpreters and the record dispatch: cells, the state each cell starts with,
// unlisted opcodes, records cut off at the end, and the whole-pixel rectangle of the level records.
#include "RasterTestSupport.h"
#include "render/RasteriseRecord.h"

#include <gtest/gtest.h>

#include <functional>

// The stray byte sits between the cell and a rectangle. Skipping more than that one byte would
// swallow the rectangle's opcode, and the pixel would not get its colour.
TEST (RasteriseList, UnlistedBytesAreSkippedOneAtATime)
{
    for (uint8_t stray : { uint8_t (0), uint8_t (200), uint8_t (2), uint8_t (126) })
    {
        SCOPED_TRACE (int (stray));
        DrawCommandList list = CellList (4, 4);
        list.bytes.AppendByte (stray);
        list.ColouredRectangle (0, 0, 1, 1, 0, Color (0xff102030));
        const juce::Image image = Replayed (list, 4, 4);
        // The red part, 0x10, lands in byte 0, where a JUCE ARGB image keeps blue.
        const uint8_t colour[4] = { 0x10, 0x20, 0x30, 0xff };
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ (PixelByte (image, 2, 2, b), colour[b]);
    }
}

TEST (RasteriseList, EveryCellStartsWithOpaqueBlackInAClearedClip)
{
    // The first texture's colour does not leak into the second; each draws only in its own cell,
    // which is cleared first.
    DrawCommandList list;
    list.Cell (0, 0, 4, 4);
    // Twice the cell's size, so only the clip keeps it out of the second cell.
    list.ColouredRectangle (0, 0, 2, 2, 0, Color (0xff0000ff));
    list.Cell (4, 0, 4, 4);
    // This record carries no colour and takes the current one, which the new cell has reset from
    // blue to opaque black.
    list.Rectangle (0, 0, 1, 1, 0);

    juce::Image image (juce::Image::ARGB, 12, 4, true, juce::SoftwareImageType());
    // Columns 8 to 11 belong to no cell; their white must survive the replay.
    image.clear ({ 8, 0, 4, 4 }, juce::Colours::white);
    image.clear ({ 4, 0, 4, 4 }, juce::Colours::white);
    RasterFontCache fonts;
    RasteriseListIntoImage (list, image, 1.0f, fonts);
    EXPECT_EQ (PixelByte (image, 1, 1, 2), 255);  // blue in byte 2: the CanvasColor's own order
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ (PixelByte (image, 5, 1, b), 0) << b;
    EXPECT_EQ (PixelByte (image, 5, 1, 3), 255);
    EXPECT_EQ (PixelByte (image, 10, 1, 0), 255);  // outside every cell: left alone

    std::vector<juce::Image> images;
    std::vector<CellRect> cells;
    // The same list again, one image per cell. Pixels now count from the cell's own corner: (1, 1)
    // of the second image is (5, 1) in the shared one.
    RasteriseListPerCell (list, images, cells, false, 1.0f, fonts);
    ASSERT_EQ (images.size(), 2u);
    EXPECT_EQ (cells[1].x, 4);
    EXPECT_EQ (cells[1].w, 4);
    EXPECT_EQ (PixelByte (images[0], 3, 3, 2), 255);
    EXPECT_EQ (PixelByte (images[1], 1, 1, 2), 0);
    EXPECT_EQ (PixelByte (images[1], 1, 1, 3), 255);
}

TEST (RasteriseList, PerCellImagesFollowTheCellsAndStopAtThePage)
{
    DrawCommandList list;
    list.ColouredRectangle (0, 0, 1, 1, 0, Color (0xffffffff));  // before any cell: not drawn
    list.Cell (10, 10, 3, 2);
    // Reaches past the 64 x 64 page given below, so it is trimmed to 64 - 60 = 4 by 64 - 62 = 2.
    list.Cell (60, 62, 10, 10);
    list.LevelRectangle (0, 0, 1, 1, 1.0f);
    std::vector<juce::Image> images;
    std::vector<CellRect> cells;
    RasterFontCache fonts;
    RasteriseListPerCell (list, images, cells, true, 1.0f, fonts, 64, 64);
    ASSERT_EQ (images.size(), 2u);
    EXPECT_EQ (images[0].getFormat(), juce::Image::SingleChannel);
    EXPECT_EQ (images[0].getWidth(), 3);
    EXPECT_EQ (images[0].getHeight(), 2);
    // No record follows the first cell, so its image stays empty; the rectangle ahead of it has
    // not been drawn late either.
    EXPECT_EQ (CountSet (images[0], images[0].getBounds(), 0), 0);
    EXPECT_EQ (images[1].getWidth(), 4);
    EXPECT_EQ (images[1].getHeight(), 2);
    EXPECT_EQ (cells[1].x, 60);
    EXPECT_EQ (cells[1].w, 4);
    // The level rectangle fills the trimmed cell: 4 * 2 = 8 pixels.
    EXPECT_EQ (CountSet (images[1], images[1].getBounds(), 0), 8);
}

TEST (RasteriseList, RecordPastTheEndEndsTheReplay)
{
    // Each list ends in a record cut one byte short: what came before is drawn, and the cut
    // record neither draws nor reads past the end.
    const float values[] = { 0.0f, 1.0f, 0.5f, 0.5f };
    const uint8_t pixels[4] = { 255, 255, 255, 255 };
    // The rectangle, text, plot and path are all placed in the right half of the cell, so anything
    // they drew would show in columns 2 and 3, apart from the valid rectangle on the left.
    const std::function<void (DrawCommandList&)> cutRecords[] = {
        [] (DrawCommandList& l) { l.Rectangle (0.5f, 0, 0.5f, 1, 0); },
        [] (DrawCommandList& l) { l.Text ("abc", 0.5f, 0, 0.5f, 1, 1, 0); },
        [&] (DrawCommandList& l) { l.Plot (0.5f, 0, 0.5f, 1, 0, values, 4); },
        [&] (DrawCommandList& l) { l.Polyline (values, 2, 1.0f, Color (0xffffffff)); },
        [&] (DrawCommandList& l) { l.Bitmap (pixels, 4, 1, 1); },
        [] (DrawCommandList& l) { l.SvgPath ("M0 0L1 0L1 1Z", 0.5f, 0, 0.5f, 1); },
    };
    for (size_t i = 0; i < std::size (cutRecords); ++i)
    {
        DrawCommandList list = CellList (4, 4);
        list.ColouredRectangle (0, 0, 0.5f, 1, 0, Color (0xffffffff));
        cutRecords[i] (list);
        // For the path this removes the closing NUL, so its reader has to stop at the end of the
        // list and not at a terminator.
        list.bytes.RemoveLast (1);
        const juce::Image image = Replayed (list, 4, 4);
        // The valid rectangle covers the left half: 2 columns of 4 rows.
        EXPECT_EQ (CountSet (image, { 0, 0, 2, 4 }), 8) << i;
        EXPECT_EQ (CountSet (image, { 2, 0, 2, 4 }), 0) << i;
    }
}

TEST (RasteriseList, EmptyPlotsTakeTheirFixedBytesOnly)
{
    for (int32_t count : { 0, -1, -1000000 })
    {
        DrawCommandList list = CellList (4, 4);
        // Built by hand to get counts of zero and below: the opcode, five floats and the count,
        // with no values after it.
        list.bytes.AppendByte (DrawCommandList::opPlot);
        for (int i = 0; i < 5; ++i)
            list.bytes.AppendFloat (0.5f);
        list.bytes.AppendInt32 (count);
        // Fills all 16 pixels only if reading resumes right after the count. A negative count used
        // as a length would move the offset backwards.
        list.ColouredRectangle (0, 0, 1, 1, 0, Color (0xffffffff));
        EXPECT_EQ (CountSet (Replayed (list, 4, 4), { 0, 0, 4, 4 }), 16) << count;
    }
}

TEST (RasteriseList, SvgPathLeavesItsOffsetOnTheNul)
{
    DrawCommandList list;
    list.SvgPath ("M0 0L1 0L1 1Z", 0, 0, 1, 1);
    juce::Image image (juce::Image::ARGB, 4, 4, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    RasterFontCache fonts;
    // Starts past the opcode, which is passed separately as the first argument.
    int offset = 1;
    RasteriseRecord (list.GetData()[0], list.GetData(), image, g, offset, 0, 0, 4, 4, 1.0f, fonts);
    // Stopping on the NUL does no harm in a full replay: 0 is an unlisted byte, and the
    // interpreter steps over it.
    EXPECT_EQ (offset, list.GetLength() - 1);
    EXPECT_EQ (list.GetData()[offset], 0);

    int unlisted = 1;
    RasteriseRecord (200, list.GetData(), image, g, unlisted, 0, 0, 4, 4, 1.0f, fonts);
    // An unlisted opcode leaves the offset alone, so stepping past it is up to the caller.
    EXPECT_EQ (unlisted, 1);
}

TEST (RasteriseList, CellPixelRectRoundsAndTrimsAtTheCellEdge)
{
    // The cell on the page, a rectangle in fractions of it, and the expected page pixels. In the
    // first case 0.5 * 5 = 2.5 rounds to 3 for both position and size, and the size is then
    // trimmed to 5 - 3 = 2. In the fourth, x = 9.6 rounds to 10, the cell's edge, so no width is
    // left. The last shows that only the far edge trims: 4 - 0.25 * 8 = 2 lies before the cell and
    // keeps its width of 4.
    struct Case
    {
        int cellX, cellY, cellW, cellH;
        float x, y, w, h;
        int X, Y, W, H;
    } cases[] = {
        { 0, 0, 5, 5, 0.5f, 0.5f, 0.5f, 0.5f, 3, 3, 2, 2 },
        { 10, 20, 100, 50, 0.1f, 0.2f, 0.5f, 0.5f, 20, 30, 50, 25 },
        { 0, 0, 10, 10, 0.0f, 0.0f, 1.0f, 1.0f, 0, 0, 10, 10 },
        { 0, 0, 10, 10, 0.96f, 0.0f, 0.06f, 0.04f, 10, 0, 0, 0 },
        { 4, 4, 8, 8, -0.25f, 0.0f, 0.5f, 0.5f, 2, 4, 4, 4 },
    };
    for (const Case& c : cases)
    {
        const CellPixels p = CellPixelRect (c.cellX, c.cellY, c.cellW, c.cellH, c.x, c.y, c.w, c.h);
        EXPECT_EQ (p.x, c.X) << c.x;
        EXPECT_EQ (p.y, c.Y) << c.y;
        EXPECT_EQ (p.width, c.W) << c.w;
        EXPECT_EQ (p.height, c.H) << c.h;
    }
}
