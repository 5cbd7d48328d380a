#pragma once
// Small helpers for the rasteriser's tests: an upload seam that records every rectangle and its
// bytes, one list replayed into a fresh image, and pixel access by byte.

#include "render/AtlasRasteriser.h"
#include "render/DrawCommandList.h"
#include "render/RasterFontCache.h"
#include "render/RasteriseList.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

struct RecordedUpload
{
    uint32_t texture;
    int x, y, w, h;
    std::vector<uint8_t> rgba;

    // Byte `b` (0..3: R, G, B, A) of the texel at (px, py) of the rectangle.
    uint8_t At (int px, int py, int b) const { return rgba[size_t (4 * (py * w + px) + b)]; }
};

class UploadRecorder : public PageTextureUpload
{
public:
    void BindPage (uint32_t textureName) override
    {
        bound = textureName;
        ++binds;
    }
    void Upload (int x, int y, int width, int height, const uint8_t* rgba) override
    {
        uploads.push_back ({ bound, x, y, width, height, std::vector<uint8_t> (rgba, rgba + size_t (4 * width * height)) });
    }

    uint32_t bound = 0;
    int binds = 0;
    std::vector<RecordedUpload> uploads;
};

// A list that starts with a cell covering the whole w x h image.
inline DrawCommandList CellList (int w, int h)
{
    DrawCommandList list;
    list.Cell (0, 0, w, h);
    return list;
}

inline juce::Image Replayed (const DrawCommandList& list, int w, int h, bool singleChannel = false,
                             float inverseScale = 1.0f)
{
    juce::Image image (singleChannel ? juce::Image::SingleChannel : juce::Image::ARGB, w, h, true,
                       juce::SoftwareImageType());
    RasterFontCache fonts;
    RasteriseListIntoImage (list, image, inverseScale, fonts);
    return image;
}

// Byte `b` of pixel (x, y) in memory order (ARGB images: blue, green, red, alpha).
inline uint8_t PixelByte (const juce::Image& image, int x, int y, int b = 0)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    return data.getPixelPointer (x, y)[b];
}

// The number of pixels of the rectangle whose byte `b` is nonzero.
inline int CountSet (const juce::Image& image, juce::Rectangle<int> area, int b = 3)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += PixelByte (image, x, y, b) != 0 ? 1 : 0;
    return n;
}
