#include "render/AtlasRasteriser.h"

#include "render/KeptCellImages.h"
#include "render/RasterFontCache.h"
#include "render/RasteriseList.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
    constexpr int pageSize = AtlasPage::size;
    static_assert (KeptCellImages::pages == TextureAtlas::layers);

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

    // The whole area in page coordinates: the way for lists whose layers do not pair cell by cell.
    void DrawWholeArea (PendingPageLists& page, juce::Rectangle<int> area, float inverseScale, bool flat,
                        RasterFontCache& fonts, juce::Image& texels)
    {
        const int w = area.getWidth(), h = area.getHeight();
        const juce::SoftwareImageType software;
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
    }

    void AppendSpan (std::string& key, const DrawCommandList& list, const CellSpan* span)
    {
        // The records after the Cell record: where the cell lies does not change its texels.
        const int from = span != nullptr ? span->begin + 9 : 0, to = span != nullptr ? span->end : 0;
        const int n = std::max (to - from, 0);
        key.append (reinterpret_cast<const char*> (&n), sizeof n);
        if (n > 0)
            key.append (reinterpret_cast<const char*> (list.GetData() + from), size_t (n));
    }

    juce::Image DrawSpan (const DrawCommandList& list, const CellSpan* span, bool singleChannel, float inverseScale,
                          RasterFontCache& fonts)
    {
        if (span == nullptr)
            return {};
        DrawCommandList one;
        one.bytes.AppendBytes (list.GetData() + span->begin, span->end - span->begin);
        std::vector<juce::Image> images;
        std::vector<CellRect> cells;
        RasteriseListPerCell (one, images, cells, singleChannel, inverseScale, fonts);
        return images.empty() ? juce::Image() : images.front();
    }

    void CopyInto (juce::Image& texels, int x, int y, const juce::Image& cell)
    {
        const int w = std::min (cell.getWidth(), texels.getWidth() - x);
        const int h = std::min (cell.getHeight(), texels.getHeight() - y);
        if (w <= 0 || h <= 0)
            return;
        juce::Image::BitmapData target (texels, juce::Image::BitmapData::writeOnly);
        const juce::Image::BitmapData source (cell, juce::Image::BitmapData::readOnly);
        for (int row = 0; row < h; ++row)
            std::memcpy (target.getPixelPointer (x, y + row), source.getLinePointer (row), size_t (4 * w));
    }

    // Cell i of each layer is one texture when the atlas wrote the lists; anything else (a layer
    // with a cell the colour list lacks or places elsewhere, a cell past the page) is drawn whole.
    bool PairCells (const std::vector<CellSpan>& colour, const std::vector<CellSpan>& other)
    {
        if (other.size() > colour.size())
            return false;
        for (size_t i = 0; i < other.size(); ++i)
        {
            const CellRect &a = colour[i].cell, &b = other[i].cell;
            if (a.x != b.x || a.y != b.y || a.w != b.w || a.h != b.h)
                return false;
        }
        return true;
    }

    bool InsidePage (const std::vector<CellSpan>& cells)
    {
        return std::all_of (cells.begin(), cells.end(), [] (const CellSpan& c) {
            return c.cell.x + c.cell.w <= pageSize && c.cell.y + c.cell.h <= pageSize;
        });
    }

    // Each cell's merged texels, copied from the last rebuild when its lists are the same, drawn
    // otherwise; byte 0 from the height layer (0 when flat), byte 1 from the light layer.
    void DrawCellByCell (PendingPageLists& page, const std::vector<CellSpan>& colour,
                         const std::vector<CellSpan>& height, const std::vector<CellSpan>& light, float inverseScale,
                         bool flat, RasterFontCache& fonts, std::map<std::string, juce::Image>& kept,
                         KeptCellImages& counts, juce::Image& texels)
    {
        std::map<std::string, juce::Image> used;
        for (size_t i = 0; i < colour.size(); ++i)
        {
            const CellSpan* h = i < height.size() ? &height[i] : nullptr;
            const CellSpan* l = i < light.size() ? &light[i] : nullptr;
            std::string key (flat ? "f" : "d");
            key.append (reinterpret_cast<const char*> (&inverseScale), sizeof inverseScale);
            key.append (reinterpret_cast<const char*> (&colour[i].cell.w), sizeof (int32_t));
            key.append (reinterpret_cast<const char*> (&colour[i].cell.h), sizeof (int32_t));
            AppendSpan (key, page.colour, &colour[i]);
            AppendSpan (key, page.height, h);
            AppendSpan (key, page.light, l);

            juce::Image cell;
            if (const auto found = used.find (key); found != used.end())
                cell = found->second;
            else if (const auto earlier = kept.find (key); earlier != kept.end())
                cell = earlier->second;
            if (cell.isValid())
                ++counts.kept;
            else
            {
                cell = DrawSpan (page.colour, &colour[i], false, inverseScale, fonts);
                if (! cell.isValid())
                    continue;
                const juce::Image heightTexels = flat ? juce::Image() : DrawSpan (page.height, h, false, inverseScale, fonts);
                const juce::Image lightTexels = DrawSpan (page.light, l, true, inverseScale, fonts);
                CopyByte (cell, 0, heightTexels.isValid() ? &heightTexels : nullptr, 0);
                CopyByte (cell, 1, lightTexels.isValid() ? &lightTexels : nullptr, 0);
                ++counts.drawn;
            }
            used[key] = cell;
            CopyInto (texels, colour[i].cell.x, colour[i].cell.y, cell);
        }
        kept = std::move (used);
    }

    void RebuildPage (PendingPageLists& page, int pageIndex, float inverseScale, bool flat, RasterFontCache& fonts,
                      KeptCellImages& keptCells, PageTextureUpload& upload)
    {
        // Images of the rebuilt area only, at the page's own coordinates.
        const juce::Rectangle<int> area = RebuildArea (page, flat);
        keptCells.drawn = keptCells.kept = 0;
        if (area.isEmpty())
            return;
        juce::Image texels (juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
        std::vector<CellSpan> colour, height, light;
        SplitIntoCells (page.colour, colour);
        if (! flat)
            SplitIntoCells (page.height, height);
        SplitIntoCells (page.light, light);
        if (PairCells (colour, height) && PairCells (colour, light) && InsidePage (colour))
            DrawCellByCell (page, colour, height, light, inverseScale, flat, fonts, keptCells.byContent[pageIndex],
                            keptCells, texels);
        else
            DrawWholeArea (page, area, inverseScale, flat, fonts, texels);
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
        if (atlas.keptCells == nullptr)
            atlas.keptCells = new KeptCellImages();
        RebuildPage (page, pageIndex, inverseScale, flat, fonts, *atlas.keptCells, upload);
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
    delete atlas.keptCells;
    atlas.keptCells = nullptr;
}
