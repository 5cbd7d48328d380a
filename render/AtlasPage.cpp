/*
 * Packs one page in shelves: Reset leaves a single free rectangle, and Allocate carves it up and
 * writes the chosen spot into the texture. Each success changes freeRects, so where a texture
 * lands depends on those placed since the last Reset.
 */
#include "render/AtlasPage.h"

#include "render/SecretTexture.h"

namespace
{
    void EmptyList (DrawCommandList& list)
    {
        list.Clear();
        list.changed = false;
    }

    void Place (SecretTexture& t, const FreeRect& r, int64_t w, int64_t h)
    {
        t.placementX = r.x + 1;
        t.placementY = r.y;
        t.placementWidth = static_cast<int32_t> (w);
        t.placementHeight = static_cast<int32_t> (h);
    }
}

void AtlasPage::Reset()
{
    EmptyList (pending.bitmap);
    EmptyList (pending.colour);
    EmptyList (pending.height);
    EmptyList (pending.light);
    pending.rebuild = true;
    full = false;
    reported = false;
    freeRects.clear();
    freeRects.reserve (reservedRects);
    freeRects.push_back ({ 2, 2, width - 2, height - 2 });
    placed.clear();
}

bool AtlasPage::Allocate (SecretTexture& texture, int64_t w, int64_t h)
{
    if (w <= 0 || h <= 0)
        return false;
    // One free column before each texture and three after it.
    const int64_t c = w + 4;

    // On an exact shelf only the left end moves: in { 106, 2, 3990, 50 } a 60 x 50 texture lands
    // at x 107 and leaves { 170, 2, 3926, 50 }.
    for (FreeRect& r : freeRects)
    {
        if (r.height == h && r.width > c)
        {
            Place (texture, r, w, h);
            r.x += static_cast<int32_t> (c);
            r.width -= static_cast<int32_t> (c);
            return true;
        }
    }

    int best = -1;
    for (size_t i = 0; i < freeRects.size(); ++i)
    {
        const FreeRect& r = freeRects[i];
        if (r.width > c && r.height > h && (best < 0 || r.height < freeRects[(size_t) best].height))
            best = static_cast<int> (i);
    }
    if (best < 0)
        return false;

    // A copy, since both new rectangles derive from the one overwritten below. On an empty page a
    // 100 x 50 texture leaves { 2, 54, 4094, 4042 } and the shelf { 106, 2, 3990, 50 }.
    const FreeRect old = freeRects[(size_t) best];
    Place (texture, old, w, h);
    // Shelves lie two pixels apart; the new shelf runs to the right of the texture.
    const int32_t wi = static_cast<int32_t> (w), hi = static_cast<int32_t> (h);
    freeRects[(size_t) best] = { old.x, old.y + hi + 2, old.width, old.height - hi - 2 };
    freeRects.push_back ({ old.x + wi + 4, old.y, old.width - wi - 4, hi });
    return true;
}
