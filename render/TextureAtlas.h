#pragma once
// The atlas state shared by the lit sprite program and the rasteriser, and the placement of a
// view's changed textures on its layer's page.

#include "render/AtlasPage.h"

#include <cstdint>
#include <set>

class KeptCellImages;
class RasterFontCache;

struct TextureAtlas
{
    static constexpr int layers = 2;

    bool rebuildAll = true;                // every page must be rasterised and uploaded anew
    uint32_t pageTexture[layers] = { 0, 0 };  // the pages' OpenGL names, made with the GL program
    bool refreshFlag = false;              // the texture coordinates must be sent again
    RasterFontCache* fontCache = nullptr;  // the rasteriser's glyph cache, owned by it
    KeptCellImages* keptCells = nullptr;   // the rasteriser's texels of rebuilt cells, owned by it

    // Places the new and changed textures of the set on the page and queues their lists. With
    // reset the page starts empty first. Answers the number newly placed, or -1 when the page
    // ran out of room (it is then marked full).
    static int PlaceTextures (AtlasPage& page, std::set<Texture*>& textures, bool reset, int scale);
};

// Largest pixel area first.
bool CompareTextureArea (Texture* a, Texture* b);
