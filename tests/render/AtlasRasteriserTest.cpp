// Rasterising an atlas page: the full rebuild and the per-cell update, the merge of the three
// layers of lit textures, bitmap cells, and what reaches the upload seam.
#include "RasterTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    constexpr int cellX = 10, cellY = 20, cellW = 8, cellH = 4;

    // One lit texture: colour bytes 1, 2, 3 (opaque), height grey 100, light level 0.2 (51).
    struct LitPage
    {
        TextureAtlas atlas;
        PendingPageLists page;
        UploadRecorder upload;

        explicit LitPage (bool withLight = true)
        {
            atlas.pageTexture[1] = 77;
            page.rebuild = false;
            page.colour.Cell (cellX, cellY, cellW, cellH);
            page.colour.ColouredRectangle (0, 0, 1, 1, 0, Color (0xff010203));
            page.height.Cell (cellX, cellY, cellW, cellH);
            page.height.ColouredRectangle (0, 0, 1, 1, 0, ColorGrey (100.0f / 255.0f));
            page.light.Cell (cellX, cellY, cellW, cellH);
            if (withLight)
                page.light.LevelRectangle (0, 0, 1, 1, 0.2f);
        }
        ~LitPage() { ReleaseRasterFontCache (atlas); }

        bool Run (bool flat) { return RasteriseAtlasPage (atlas, page, 1, 1.0f, flat, upload); }
    };

    // The texels of the cell in an upload that covers it.
    std::vector<uint8_t> CellTexels (const RecordedUpload& u)
    {
        std::vector<uint8_t> texels;
        for (int y = cellY - u.y; y < cellY - u.y + cellH; ++y)
            for (int x = cellX - u.x; x < cellX - u.x + cellW; ++x)
                for (int b = 0; b < 4; ++b)
                    texels.push_back (u.At (x, y, b));
        return texels;
    }
}

TEST (AtlasRasteriser, PageWithoutColourOrBitmapWorkIsNotTouched)
{
    TextureAtlas atlas;
    PendingPageLists page;
    page.height.Cell (0, 0, 4, 4);
    page.height.Rectangle (0, 0, 1, 1, 0);
    page.light.Cell (0, 0, 4, 4);
    page.light.LevelRectangle (0, 0, 1, 1, 1);
    UploadRecorder upload;
    EXPECT_FALSE (RasteriseAtlasPage (atlas, page, 0, 1.0f, false, upload));
    EXPECT_EQ (upload.binds, 0);
    EXPECT_TRUE (upload.uploads.empty());
    EXPECT_TRUE (atlas.rebuildAll);
    EXPECT_FALSE (atlas.refreshFlag);
}

TEST (AtlasRasteriser, FullRebuildFirstThenCellsWithTheSameTexels)
{
    LitPage lit;
    ASSERT_TRUE (lit.Run (false));
    EXPECT_FALSE (lit.atlas.rebuildAll);
    EXPECT_TRUE (lit.atlas.refreshFlag);
    EXPECT_EQ (lit.upload.bound, 77u);
    ASSERT_EQ (lit.upload.uploads.size(), 1u);
    const RecordedUpload& full = lit.upload.uploads[0];
    // From the page's corner to two texels past the cell, not the whole page.
    EXPECT_EQ (full.x, 0);
    EXPECT_EQ (full.y, 0);
    EXPECT_EQ (full.w, cellX + cellW + 2);
    EXPECT_EQ (full.h, cellY + cellH + 2);
    // R height, G light, B the colour's blue byte, A alpha; nothing outside the cell.
    const uint8_t texel[4] = { 100, 51, 3, 255 };
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ (full.At (cellX + 3, cellY + 2, b), texel[b]) << b;
    for (int y = 0; y < full.h; ++y)
        for (int x = 0; x < full.w; ++x)
            if (x < cellX || x >= cellX + cellW || y < cellY || y >= cellY + cellH)
                for (int b = 0; b < 4; ++b)
                    ASSERT_EQ (full.At (x, y, b), 0) << x << ", " << y;

    lit.atlas.refreshFlag = false;
    ASSERT_TRUE (lit.Run (false));
    ASSERT_EQ (lit.upload.uploads.size(), 2u);
    const RecordedUpload& cell = lit.upload.uploads[1];
    const RecordedUpload& rebuilt = lit.upload.uploads[0];
    EXPECT_EQ (cell.x, cellX);
    EXPECT_EQ (cell.y, cellY);
    EXPECT_EQ (cell.w, cellW);
    EXPECT_EQ (cell.h, cellH);
    EXPECT_EQ (CellTexels (cell), CellTexels (rebuilt));
    EXPECT_TRUE (lit.atlas.refreshFlag);
}

TEST (AtlasRasteriser, FlatPagesLeaveOutTheHeightLayer)
{
    // Full rebuild: R is 0. Per cell: the colour image keeps its own byte 0 (the colour's red).
    LitPage lit;
    ASSERT_TRUE (lit.Run (true));
    EXPECT_EQ (lit.upload.uploads[0].At (cellX, cellY, 0), 0);
    EXPECT_EQ (lit.upload.uploads[0].At (cellX, cellY, 1), 51);
    ASSERT_TRUE (lit.Run (true));
    EXPECT_EQ (lit.upload.uploads[1].At (0, 0, 0), 1);
    EXPECT_EQ (lit.upload.uploads[1].At (0, 0, 1), 51);
}

TEST (AtlasRasteriser, MissingLightGivesZeroThreshold)
{
    for (bool rebuild : { true, false })
    {
        SCOPED_TRACE (rebuild ? "full rebuild" : "per cell");
        LitPage lit (false);
        lit.atlas.rebuildAll = rebuild;
        if (! rebuild)
            lit.page.light.Clear();  // fewer light cells than colour cells
        ASSERT_TRUE (lit.Run (false));
        const RecordedUpload& u = lit.upload.uploads.back();
        for (int y = 0; y < cellH; ++y)
            for (int x = 0; x < cellW; ++x)
                ASSERT_EQ (u.At (cellX - u.x + x, cellY - u.y + y, 1), 0);
        EXPECT_EQ (u.At (cellX - u.x, cellY - u.y, 0), 100);
    }
}

TEST (AtlasRasteriser, BitmapCellsAreUploadedUnchangedAfterTheLitWork)
{
    TextureAtlas atlas;
    atlas.rebuildAll = false;
    atlas.pageTexture[0] = 5;
    PendingPageLists page;
    page.rebuild = false;
    const uint8_t pixels[8] = { 10, 20, 30, 255, 1, 2, 3, 4 };
    page.bitmap.Cell (100, 200, 2, 1);
    page.bitmap.Bitmap (pixels, 8, 2, 1);
    page.bitmap.Cell (300, 10, 3, 2);
    UploadRecorder upload;
    ASSERT_TRUE (RasteriseAtlasPage (atlas, page, 0, 1.0f, false, upload));
    ReleaseRasterFontCache (atlas);
    EXPECT_EQ (upload.bound, 5u);
    ASSERT_EQ (upload.uploads.size(), 2u);
    const RecordedUpload& u = upload.uploads[0];
    EXPECT_EQ (u.x, 100);
    EXPECT_EQ (u.y, 200);
    EXPECT_EQ (u.w, 2);
    EXPECT_EQ (u.h, 1);
    // G and B swap; the recorded pixels are premultiplied already and are not weighted again.
    EXPECT_EQ (u.rgba, (std::vector<uint8_t> { 10, 30, 20, 255, 1, 3, 2, 4 }));
    EXPECT_EQ (upload.uploads[1].rgba, std::vector<uint8_t> (4 * 3 * 2, 0));
}
