#include "render/AtlasRasteriser.h"

#include "render/RasterFontCache.h"
#include "render/RasteriseList.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
    constexpr int pageSize = AtlasPage::size;

    void UploadImage (PageTextureUpload& upload, int x, int y, const juce::Image& image)
    {
        const int w = image.getWidth(), h = image.getHeight();
        if (w <= 0 || h <= 0)
            return;
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        if (data.lineStride == 4 * w)
        {
            upload.Upload (x, y, w, h, data.data);
            return;
        }
        std::vector<uint8_t> rows (size_t (4 * w) * size_t (h));
        for (int row = 0; row < h; ++row)
            std::memcpy (rows.data() + size_t (4 * w) * size_t (row), data.getLinePointer (row), size_t (4 * w));
        upload.Upload (x, y, w, h, rows.data());
    }

    // Writes `from`'s byte (byte `fromByte` of each of its pixels) into byte `toByte` of every pixel
    // of `to`; where `from` is missing or smaller, the byte becomes 0.
    void CopyByte (juce::Image& to, int toByte, const juce::Image* from, int fromByte)
    {
        juce::Image::BitmapData target (to, juce::Image::BitmapData::readWrite);
        const bool present = from != nullptr && from->isValid();
        const juce::Image::BitmapData source (present ? *from : to, juce::Image::BitmapData::readOnly);
        const int sw = present ? source.width : 0, sh = present ? source.height : 0;
        for (int y = 0; y < target.height; ++y)
        {
            uint8_t* t = target.getLinePointer (y) + toByte;
            const uint8_t* s = y < sh ? source.getLinePointer (y) + fromByte : nullptr;
            for (int x = 0; x < target.width; ++x, t += target.pixelStride)
                *t = s != nullptr && x < sw ? s[size_t (x) * size_t (source.pixelStride)] : 0;
        }
    }

    // The part of the page a rebuild draws: from the corner to the far edges of its cells, and
    // two texels more, so the gaps the atlas leaves after each texture are cleared too (the lit
    // program reads a texel's neighbours). The atlas fills the page from the top left, so this is
    // small for a page of few textures; the texels beyond it belong to no placed texture.
    juce::Rectangle<int> RebuildArea (const PendingPageLists& page, bool flat)
    {
        constexpr int gap = 2;
        int right = 0, bottom = 0;
        ExtendToCells (page.colour, right, bottom);
        ExtendToCells (page.light, right, bottom);
        if (! flat)
            ExtendToCells (page.height, right, bottom);
        if (right <= 0 || bottom <= 0)
            return {};
        return { 0, 0, std::min (right + gap, pageSize), std::min (bottom + gap, pageSize) };
    }

    void RebuildPage (PendingPageLists& page, float inverseScale, bool flat, RasterFontCache& fonts,
                      PageTextureUpload& upload)
    {
        // Images of the rebuilt area only, at the page's own coordinates: the records draw as
        // they would into the whole page.
        const juce::Rectangle<int> area = RebuildArea (page, flat);
        if (area.isEmpty())
            return;
        const int w = area.getWidth(), h = area.getHeight();
        const juce::SoftwareImageType software;
        juce::Image texels (juce::Image::ARGB, w, h, true, software);
        juce::Image height (juce::Image::SingleChannel, w, h, true, software);
        if (! flat)
        {
            RasteriseListIntoImage (page.height, texels, inverseScale, fonts);
            CopyByte (height, 0, &texels, 0);
        }
        juce::Image light (juce::Image::SingleChannel, w, h, true, software);
        RasteriseListIntoImage (page.light, light, inverseScale, fonts);

        texels.clear (texels.getBounds());
        RasteriseListIntoImage (page.colour, texels, inverseScale, fonts);
        CopyByte (texels, 0, &height, 0);
        CopyByte (texels, 1, &light, 0);
        UploadImage (upload, 0, 0, texels);
    }

    void UpdateCells (PendingPageLists& page, float inverseScale, bool flat, RasterFontCache& fonts,
                      PageTextureUpload& upload)
    {
        std::vector<juce::Image> colour, height, light;
        std::vector<CellRect> cells, heightCells, lightCells;
        RasteriseListPerCell (page.colour, colour, cells, false, inverseScale, fonts);
        if (! flat)
            RasteriseListPerCell (page.height, height, heightCells, false, inverseScale, fonts);
        RasteriseListPerCell (page.light, light, lightCells, true, inverseScale, fonts);

        // The atlas writes the same textures in the same order into each list, so cell i of every
        // list is one texture; a layer with fewer cells counts as zero.
        for (size_t i = 0; i < colour.size(); ++i)
        {
            if (! flat)
                CopyByte (colour[i], 0, i < height.size() ? &height[i] : nullptr, 0);
            CopyByte (colour[i], 1, i < light.size() ? &light[i] : nullptr, 0);
            UploadImage (upload, cells[i].x, cells[i].y, colour[i]);
        }
    }

    void UploadBitmaps (PendingPageLists& page, float inverseScale, RasterFontCache& fonts, PageTextureUpload& upload)
    {
        std::vector<juce::Image> images;
        std::vector<CellRect> cells;
        RasteriseListPerCell (page.bitmap, images, cells, false, inverseScale, fonts);
        for (size_t i = 0; i < images.size(); ++i)
            UploadImage (upload, cells[i].x, cells[i].y, images[i]);
    }
}

bool RasteriseAtlasPage (TextureAtlas& atlas, PendingPageLists& page, int pageIndex, float inverseScale,
                         bool flat, PageTextureUpload& upload)
{
    if (page.colour.GetLength() <= 0 && page.bitmap.GetLength() <= 0)
        return false;
    if (pageIndex < 0 || pageIndex >= TextureAtlas::layers)
        return false;
    if (atlas.fontCache == nullptr)
        atlas.fontCache = new RasterFontCache();
    RasterFontCache& fonts = *atlas.fontCache;

    upload.BindPage (atlas.pageTexture[pageIndex]);
    if (atlas.rebuildAll || page.rebuild)
    {
        atlas.rebuildAll = false;
        RebuildPage (page, inverseScale, flat, fonts, upload);
    }
    else if (page.colour.GetLength() > 0)
        UpdateCells (page, inverseScale, flat, fonts, upload);

    if (page.bitmap.GetLength() > 0)
        UploadBitmaps (page, inverseScale, fonts, upload);
    atlas.refreshFlag = true;
    return true;
}

void ReleaseRasterFontCache (TextureAtlas& atlas)
{
    delete atlas.fontCache;
    atlas.fontCache = nullptr;
}
