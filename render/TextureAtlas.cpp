/*
 * Gives the new and changed textures of a set their cells on an atlas page and queues their
 * command lists for rasterising. PlaceTextures filters the set, picks a reduction for oversized
 * textures, sorts the rest by area, and then allocates and queues them one by one. Each queued
 * list is preceded by a Cell record that says where its drawing goes. For lit textures the colour,
 * height and light lists are queued together, which keeps the cells of the three layers in step.
 */
#include "render/TextureAtlas.h"

#include "render/DrawCommandRecords.h"
#include "render/SecretTexture.h"

#include <algorithm>
#include <vector>

namespace
{
    constexpr int64_t halfAbove = 1024;
    constexpr int64_t quarterAbove = 2048;
    constexpr int64_t stripSide = 3;

    SecretTexture& Recording (Texture* t) { return *static_cast<SecretTexture*> (t); }

    // A reduction that is not set counts as 1, which also keeps the divisions below from dividing
    // by zero.
    int64_t ReducedX (const SecretTexture& t) { return t.reductionX > 0 ? t.reductionX : 1; }
    int64_t ReducedY (const SecretTexture& t) { return t.reductionY > 0 ? t.reductionY : 1; }

    int64_t Area (const SecretTexture& t) { return int64_t (t.pixelWidth) * int64_t (t.pixelHeight); }

    // Textures too large for the page are rasterised at a half or a quarter of their size.
    void Reduce (SecretTexture& t, int64_t scale)
    {
        // The size is measured after any reduction the texture already has. At scale 1 an
        // unreduced width of 3000 exceeds 2048 and gets 4, which makes a cell 750 wide; on the
        // next pass 750 is under both limits and the 4 stays.
        const int64_t w = scale * t.pixelWidth / ReducedX (t), h = scale * t.pixelHeight / ReducedY (t);
        if (w > quarterAbove || h > quarterAbove)
            t.SetReduction (4, 4);
        else if (w > halfAbove || h > halfAbove)
            t.SetReduction (2, 2);
    }

    // Module libraries may append raw bytes to a texture's list: a Cell record among them would
    // put the layers' cells out of step, and a record cut off at the end would swallow the next
    // texture's Cell. Both are left out of the page list; whole records go in unchanged.
    void AppendRecords (DrawCommandList& target, const DrawCommandList& list)
    {
        const uint8_t* data = list.GetData();
        const int64_t length = list.GetLength();
        int64_t offset = 0, runStart = 0;
        while (offset < length)
        {
            const int64_t size = DrawCommandRecords::ReplaySizeAt (data, length, offset);
            if (size < 0 || data[offset] == DrawCommandList::opCell)
            {
                // Copies the whole records gathered since the last one left out. A negative size
                // means a record that is cut off, so the walk ends there and the remainder is
                // dropped.
                target.bytes.AppendBytes (data + runStart, int (offset - runStart));
                if (size < 0)
                    return;
                runStart = offset + size;
            }
            offset += size;
        }
        target.bytes.AppendBytes (data + runStart, int (length - runStart));
    }

    void Queue (DrawCommandList& target, const SecretTexture& t, DrawCommandList& list)
    {
        target.Cell (t.placementX, t.placementY, t.placementWidth, t.placementHeight);
        AppendRecords (target, list);
        list.changed = false;
    }

    void QueueLists (PendingPageLists& pending, SecretTexture& t)
    {
        if (t.kind == SecretTexture::bitmap)
        {
            Queue (pending.bitmap, t, t.colourList);
        }
        else if (t.kind == SecretTexture::lit)
        {
            // All three are queued even when a list is empty, so that each page list gets the same
            // cells in the same order.
            Queue (pending.colour, t, t.colourList);
            Queue (pending.height, t, t.heightList);
            Queue (pending.light, t, t.lightList);
        }
    }
}

bool CompareTextureArea (Texture* a, Texture* b) { return Area (Recording (a)) > Area (Recording (b)); }

int TextureAtlas::PlaceTextures (AtlasPage& page, std::set<Texture*>& textures, bool reset, int scale)
{
    textures.erase (nullptr);
    if (reset)
    {
        // The reset comes before the test for an empty set, so a view without textures still
        // clears its page.
        page.Reset();
        for (Texture* t : textures)
            t->ResetPlacement();
    }
    if (textures.empty())
        return 0;

    std::vector<Texture*> candidates;
    candidates.reserve (textures.size());
    for (Texture* texture : textures)
    {
        SecretTexture& t = Recording (texture);
        if (t.pixelWidth <= 0 || t.pixelHeight <= 0 || t.colourList.GetLength() == 0)
            continue;
        if (page.placed.count (texture) != 0 && ! t.IsDirty() && ! reset)
            continue;
        Reduce (t, scale);
        candidates.push_back (texture);
        // Queue takes this mark off again. Candidates not reached because the page filled up keep
        // it.
        t.colourList.changed = true;
    }
    // Large cells go first, while the page has the most room. The stable sort leaves textures of
    // equal area in the order of the set.
    std::stable_sort (candidates.begin(), candidates.end(), CompareTextureArea);

    int placedCount = 0;
    for (Texture* texture : candidates)
    {
        SecretTexture& t = Recording (texture);
        int64_t w = int64_t (scale) * t.pixelWidth / ReducedX (t);
        int64_t h = int64_t (scale) * t.pixelHeight / ReducedY (t);
        if ((t.colourList.UniformFlags & DrawCommandList::uniformAlongX) != 0)
            w = stripSide;
        if ((t.colourList.UniformFlags & DrawCommandList::uniformAlongY) != 0)
            h = stripSide;

        // A changed texture that is already placed keeps its cell and is only queued again. The
        // size test catches thin textures: 3 by 3000 reduced by 4 gives a width of 0, so no cell
        // is requested.
        if (page.placed.count (texture) == 0 && w > 0 && h > 0)
        {
            if (! page.Allocate (t, w, h))
            {
                // Textures placed before this point stay on the page with their lists queued; only
                // the count is lost to the caller.
                page.full = true;
                return -1;
            }
            page.placed.insert (texture);
            ++placedCount;
        }
        if (int64_t (t.placementWidth) * t.placementHeight > 0)
            QueueLists (page.pending, t);
    }
    return placedCount;
}
