// End to end: a module paints its panel through its module API (header, body and 24 parameter
// faces), the atlas places the textures on a page and the rasteriser draws it. The header keeps
// its gradient rows and every caption and value leaves its pixels inside its Text rectangle.
#include "InstalledLookAndFeel.h"
#include "RasterTestSupport.h"
#include "modules/framework/TestModule.h"
#include "modules/framework/TexturedFakeAPI.h"
#include "render/DrawCommandRecords.h"

#include <gtest/gtest.h>

namespace
{
    // The list without its Text records, and their rectangles (fractions of the cell).
    DrawCommandList WithoutTexts (const DrawCommandList& list, std::vector<juce::Rectangle<float>>& texts)
    {
        DrawCommandList out;
        const uint8_t* data = list.GetData();
        for (int64_t offset = 0; offset < list.GetLength();)
        {
            const int64_t size = DrawCommandRecords::SizeAt (data, list.GetLength(), offset);
            if (size < 0)
                break;
            if (data[offset] == DrawCommandList::opText)
            {
                if (data[offset + 19] != 0)
                    texts.push_back ({ DrawCommandRecords::ReadFloat (data + offset + 1), DrawCommandRecords::ReadFloat (data + offset + 5),
                                       DrawCommandRecords::ReadFloat (data + offset + 9), DrawCommandRecords::ReadFloat (data + offset + 13) });
            }
            else
                out.bytes.AppendBytes (data + offset, int (size));
            offset += size;
        }
        return out;
    }

    juce::Image CellImage (const DrawCommandList& list, const SecretTexture& t)
    {
        DrawCommandList cell = CellList (t.placementWidth, t.placementHeight);
        cell.bytes.AppendBuffer (list.bytes);
        return Replayed (cell, t.placementWidth, t.placementHeight);
    }
}

TEST (PanelRaster, PaintedPanelShowsItsGradientAndEveryText)
{
    InstalledLookAndFeel installed;
    TexturedFakeAPI api;
    TestModule module (api, LoadData {});
    ASSERT_GE (api.textures.size(), 26u);
    module.PaintBackground ("GAIN");
    for (int i = 0; i < 24; ++i)
        module.PaintKnob (i, module.GetParameterTexture (i), false, i % 2 == 0 ? "Drive" : "Level 0.75");

    std::set<Texture*> set;
    for (size_t i = 0; i < 26; ++i)
    {
        SecretTexture& t = *api.textures[i];
        t.pixelWidth = i == 0 ? 480 : (i == 1 ? 480 : 64);
        t.pixelHeight = i == 0 ? 40 : (i == 1 ? 320 : 72);
        set.insert (&t);
    }
    AtlasPage page;
    ASSERT_EQ (TextureAtlas::PlaceTextures (page, set, true, 1), 26);
    TextureAtlas atlas;
    UploadRecorder upload;
    ASSERT_TRUE (RasteriseAtlasPage (atlas, page.pending, 0, 1.0f, false, upload));
    ReleaseRasterFontCache (atlas);
    const RecordedUpload& full = upload.uploads.at (0);

    // The header's grey (B) falls row by row over the gradient's top half, left of the title.
    const SecretTexture& header = *api.textures[0];
    const auto headerGrey = [&] (int row) { return int (full.At (header.placementX + 8, header.placementY + row, 2)); };
    for (int row = 0; row < 19; ++row)
        EXPECT_GE (headerGrey (row), headerGrey (row + 1)) << row;
    EXPECT_GT (headerGrey (0) - headerGrey (19), 40);

    for (size_t i = 0; i < 26; ++i)
    {
        const SecretTexture& t = *api.textures[i];
        SCOPED_TRACE (i);
        std::vector<juce::Rectangle<float>> texts;
        const juce::Image with = CellImage (t.colourList, t), without = CellImage (WithoutTexts (t.colourList, texts), t);
        // The page holds what the texture's own list draws.
        for (int y = 0; y < t.placementHeight; y += 3)
            for (int x = 0; x < t.placementWidth; x += 3)
                ASSERT_EQ (full.At (t.placementX + x, t.placementY + y, 3), PixelByte (with, x, y, 3));
        if (i != 1)
        {
            EXPECT_FALSE (texts.empty());
        }
        for (const auto& text : texts)
        {
            const auto rect = juce::Rectangle<float> (text.getX() * float (t.placementWidth), text.getY() * float (t.placementHeight),
                                                      text.getWidth() * float (t.placementWidth), text.getHeight() * float (t.placementHeight))
                                  .getSmallestIntegerContainer()
                                  .getIntersection (with.getBounds());
            int changed = 0;
            for (int y = rect.getY(); y < rect.getBottom(); ++y)
                for (int x = rect.getX(); x < rect.getRight(); ++x)
                    changed += PixelByte (with, x, y, 2) != PixelByte (without, x, y, 2) ? 1 : 0;
            EXPECT_GT (changed, 10) << text.toString();
        }
    }

    // The page's panel area as a PNG in the build folder, for review.
    int right = 0, bottom = 0;
    for (size_t i = 0; i < 26; ++i)
    {
        right = std::max (right, api.textures[i]->placementX + api.textures[i]->placementWidth);
        bottom = std::max (bottom, api.textures[i]->placementY + api.textures[i]->placementHeight);
    }
    juce::Image png (juce::Image::ARGB, right, bottom, true);
    for (int y = 0; y < bottom; ++y)
        for (int x = 0; x < right; ++x)
            png.setPixelAt (x, y, juce::Colour (full.At (x, y, 2), full.At (x, y, 2), full.At (x, y, 2), full.At (x, y, 3)));
    const juce::File file = juce::File (STRANDEL_BINARY_DIR).getChildFile ("golden/raster/panel.png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (png, out));
}
