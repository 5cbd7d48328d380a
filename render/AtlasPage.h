#pragma once
// One 4096 x 4096 page of the texture atlas (one per view layer): where its textures lie, what
// the rasteriser must still draw into it, and whether it ran out of room since its last reset.

#include "render/DrawCommandList.h"

#include <cstdint>
#include <set>
#include <vector>

class Texture;
class SecretTexture;

struct FreeRect
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    bool operator== (const FreeRect& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

// The lists the rasteriser draws into a page: Cell records, each followed by a texture's list.
struct PendingPageLists
{
    bool rebuild = true;  // rasterise the whole page anew
    DrawCommandList bitmap;
    DrawCommandList colour;
    DrawCommandList height;
    DrawCommandList light;
};

class AtlasPage
{
public:
    static constexpr int32_t size = 4096;
    static constexpr size_t reservedRects = 200;

    AtlasPage() { Reset(); }

    // Empty again: nothing placed, nothing pending but a full rebuild, one free rectangle.
    void Reset();
    // Finds room for a w x h rectangle (an exact shelf first, else the best-fitting free
    // rectangle) and writes it into the texture's placement.
    bool Allocate (SecretTexture& texture, int64_t w, int64_t h);

    std::set<Texture*> placed;
    PendingPageLists pending;
    bool full = false;
    bool reported = false;
    int32_t width = size;
    int32_t height = size;
    std::vector<FreeRect> freeRects;
};
