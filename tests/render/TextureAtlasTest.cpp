// Placing textures on an atlas page: reductions, strips, shelves, running out of room, the queued
// lists, and the out-of-room message of the batcher.
#include "modules/framework/FakeModuleAPI.h"
#include "render/SecretTexture.h"
#include "render/SpriteBatcher.h"
#include "render/TextureAtlas.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <random>
#include <vector>

namespace
{
    // A lit texture with something recorded in each layer, at a pixel size.
    std::unique_ptr<SecretTexture> Drawn (int w, int h, int kind = SecretTexture::lit)
    {
        // The three layers get rectangles at different x positions (0.1, 0.2 and 0.3), so a list
        // queued into the wrong layer compares unequal. The uniform flags are zeroed after the
        // recording, so the texture is placed at its full size and not as a strip.
        auto t = std::make_unique<SecretTexture>();
        t->kind = kind;
        t->pixelWidth = w;
        t->pixelHeight = h;
        t->colourList.Rectangle (0.1f, 0.1f, 0.5f, 0.5f, 0.0f);
        t->heightList.Rectangle (0.2f, 0.2f, 0.5f, 0.5f, 0.0f);
        t->lightList.Rectangle (0.3f, 0.3f, 0.5f, 0.5f, 0.0f);
        t->colourList.UniformFlags = 0;
        return t;
    }

    int Place (AtlasPage& page, std::initializer_list<SecretTexture*> textures, bool reset = false)
    {
        // The set is ordered by pointer address, so the order in which a test names its textures
        // carries no meaning. Any order seen in the results comes from PlaceTextures itself.
        std::set<Texture*> set (textures.begin(), textures.end());
        return TextureAtlas::PlaceTextures (page, set, reset, 1);
    }
}

TEST (TextureAtlas, LargeTexturesAreReducedAndUniformOnesTakeStrips)
{
    // Pixel size and uniform flags, then the expected reduction and size on the page. Both axes
    // share one reduction: 3000 x 100 needs 4 for its width (750), so its height drops to 25 as
    // well, while 1024 still passes unreduced. A uniform axis shrinks to 3 pixels, and flags 3
    // shrink both.
    struct Case
    {
        int w, h, flags;
        int reductionX, reductionY, placedW, placedH;
    } cases[] = {
        { 1500, 600, 0, 2, 2, 750, 300 },
        { 3000, 100, 0, 4, 4, 750, 25 },
        { 1024, 1024, 0, 1, 1, 1024, 1024 },
        { 200, 50, DrawCommandList::uniformAlongX, 1, 1, 3, 50 },
        { 200, 50, DrawCommandList::uniformAlongY, 1, 1, 200, 3 },
        { 200, 50, 3, 1, 1, 3, 3 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.w << " x " << c.h << " flags " << c.flags);
        AtlasPage page;
        auto t = Drawn (c.w, c.h);
        // Drawn leaves the flags at zero, so the case's own flags must be set after it and before
        // the placement.
        t->colourList.UniformFlags = c.flags;
        EXPECT_EQ (Place (page, { t.get() }), 1);
        EXPECT_EQ (t->reductionX, c.reductionX);
        EXPECT_EQ (t->reductionY, c.reductionY);
        EXPECT_EQ (t->placementWidth, c.placedW);
        EXPECT_EQ (t->placementHeight, c.placedH);
    }
}

TEST (TextureAtlas, ShelvesKeepGapsAndTheLargestGoesFirst)
{
    AtlasPage page;
    // The areas are 12000, 4000 and 3000, which gives the order large, small, other. The small one
    // therefore lands at x 3 + 300 + 4 = 307.
    auto small = Drawn (100, 40), large = Drawn (300, 40), other = Drawn (50, 60);
    EXPECT_EQ (Place (page, { small.get(), large.get(), other.get() }), 3);
    // The largest area opens the first shelf at (3, 2); the next of its height follows 4 px on.
    EXPECT_EQ (large->placementX, 3);
    EXPECT_EQ (large->placementY, 2);
    EXPECT_EQ (small->placementX, large->placementX + large->placementWidth + 4);
    EXPECT_EQ (small->placementY, 2);
    // A taller one starts a shelf below the first, two pixels apart.
    EXPECT_EQ (other->placementY, 2 + 40 + 2);

    // Placed and unchanged: not placed again, nothing new queued.
    page.pending.colour.Clear();
    // The return value counts new placements, so it is 0 here. The colour list was emptied just
    // before, so its length shows what this call alone queued.
    EXPECT_EQ (Place (page, { small.get(), large.get() }), 0);
    EXPECT_EQ (page.pending.colour.GetLength(), 0);
    // Changed: redrawn into the same rectangle.
    const int x = small->placementX;
    // A new record makes the texture dirty again. The call still returns 0 because the texture
    // keeps its place; the redraw shows only in the pending colour list.
    small->colourList.Rectangle (0, 0, 1, 1, 0);
    EXPECT_EQ (Place (page, { small.get() }), 0);
    EXPECT_EQ (small->placementX, x);
    EXPECT_GT (page.pending.colour.GetLength(), 0);
}

TEST (TextureAtlas, TooWideTexturesFailOnceMarkTheFullPageAndResetRestoresIt)
{
    AtlasPage page;
    // A quarter of these widths is 4089 and 4090, which pins the widest placement to the pixel.
    // The first also shows that the reduction stays at 4 even when the result is far wider than
    // 1024.
    auto fits = Drawn (4089 * 4, 8), tooWide = Drawn (4090 * 4, 8);
    EXPECT_EQ (Place (page, { fits.get() }), 1);
    EXPECT_EQ (fits->placementWidth, 4089);
    EXPECT_EQ (Place (page, { tooWide.get() }), -1);
    EXPECT_TRUE (page.full);
    // A texture that found no room has a placement width of 0, which the test of hostile sizes
    // also relies on.
    EXPECT_EQ (tooWide->placementWidth, 0);

    page.Reset();
    EXPECT_FALSE (page.full);
    EXPECT_TRUE (page.placed.empty());
    EXPECT_TRUE (page.pending.rebuild);
    // The size is asserted first because the next line indexes the list. After a reset one free
    // rectangle covers the usable area again, with the 2 pixel margin at which the first shelf
    // starts.
    ASSERT_EQ (page.freeRects.size(), 1u);
    EXPECT_EQ (page.freeRects[0], (FreeRect { 2, 2, 4094, 4094 }));

    // A page that fails twice tells the user once.
    FakeModuleAPI host;
    SpriteBatcher batcher (host);
    for (int i = 0; i < 2; ++i)
    {
        std::set<Texture*> set { tooWide.get() };
        BatchMap map;
        batcher.BatchSprites (0, nullptr, {}, set, map, false);
    }
    ASSERT_EQ (host.messages.size(), 1u);
    EXPECT_EQ (host.messages[0], "Error: Not enough graphics memory allocated!");
    // The flag is held per layer: both failing batches passed 0, so layer 1 stays unflagged.
    EXPECT_TRUE (batcher.GetLayerFlag (0));
    EXPECT_FALSE (batcher.GetLayerFlag (1));
}

TEST (TextureAtlas, QueuedListsHoldACellAndTheTextureListsByKind)
{
    AtlasPage page;
    auto lit = Drawn (64, 32), bitmap = Drawn (16, 16, SecretTexture::bitmap);
    page.pending.bitmap.changed = page.pending.colour.changed = false;
    EXPECT_EQ (Place (page, { lit.get(), bitmap.get() }), 2);

    // Builds the bytes one texture should add: a Cell with its place on the page, then its
    // recorded list unchanged. It must run after Place, which fills in the placement.
    auto expected = [] (const SecretTexture& t, const DrawCommandList& list) {
        DrawCommandList e;
        e.Cell (t.placementX, t.placementY, t.placementWidth, t.placementHeight);
        e.bytes.AppendBuffer (list.bytes);
        return std::vector<uint8_t> (e.GetData(), e.GetData() + e.GetLength());
    };
    auto bytes = [] (const DrawCommandList& l) { return std::vector<uint8_t> (l.GetData(), l.GetData() + l.GetLength()); };

    // Drawn recorded height and light rectangles for the bitmap too, yet the pending height and
    // light lists must equal the lit texture's alone. Comparing whole lists also proves that the
    // bitmap adds nothing to the colour list.
    EXPECT_EQ (bytes (page.pending.bitmap), expected (*bitmap, bitmap->colourList));
    EXPECT_EQ (bytes (page.pending.colour), expected (*lit, lit->colourList));
    EXPECT_EQ (bytes (page.pending.height), expected (*lit, lit->heightList));
    EXPECT_EQ (bytes (page.pending.light), expected (*lit, lit->lightList));
    // Queuing clears the dirty state, so an unchanged texture is not queued again by the next
    // call.
    EXPECT_FALSE (lit->IsDirty());
    EXPECT_FALSE (bitmap->IsDirty());
}

TEST (TextureAtlas, QueuedListsLeaveOutRawCellsAndCutRecords)
{
    // Bytes appended by a module library: a Cell record of its own (which would put the layers'
    // cells out of step) and a record cut short at the end (which would swallow the next
    // texture's Cell). The page list keeps every whole record around them.
    AtlasPage page;
    auto first = Drawn (64, 32), second = Drawn (32, 32);
    DrawCommandList& raw = first->colourList;
    raw.Clear();
    raw.ColouredRectangle (0, 0, 1, 1, 0, Color (0xff102030));
    // Copied before the foreign Cell is added, so it can serve as the start of the expected list.
    const DrawCommandList kept = raw;
    raw.Cell (5, 5, 10, 10);
    raw.Rectangle (0.1f, 0.1f, 0.2f, 0.2f, 0);
    // The expected remainder: the record before the foreign Cell and the rectangle after it,
    // without the Cell or the cut text.
    DrawCommandList tail = kept;
    tail.Rectangle (0.1f, 0.1f, 0.2f, 0.2f, 0);
    raw.Text ("cut", 0, 0, 1, 1, 1, 0);
    // Dropping the last byte leaves the text record incomplete at the very end of the list.
    raw.bytes.RemoveLast (1);
    raw.UniformFlags = 0;
    ASSERT_EQ (Place (page, { first.get(), second.get() }), 2);

    // The first texture has the larger area (2048 against 1024), so its cell is queued first. The
    // second cell must follow the kept rectangle directly.
    DrawCommandList expected;
    expected.Cell (first->placementX, first->placementY, first->placementWidth, first->placementHeight);
    expected.bytes.AppendBuffer (tail.bytes);
    expected.Cell (second->placementX, second->placementY, second->placementWidth, second->placementHeight);
    expected.bytes.AppendBuffer (second->colourList.bytes);
    EXPECT_EQ (page.pending.colour.bytes.ToString(), expected.bytes.ToString());
}

TEST (TextureAtlas, HostileSizesNeverPlaceOutsideThePageOrOverlap)
{
    // The fixed seed repeats the same sizes from run to run with the same standard library. Sides
    // may be 0, and the set also holds a null pointer, which the placement has to tolerate.
    std::mt19937 random (7);
    std::uniform_int_distribution<int> side (0, 200);
    std::vector<std::unique_ptr<SecretTexture>> textures;
    std::set<Texture*> set { nullptr };
    for (int i = 0; i < 400; ++i)
    {
        textures.push_back (Drawn (side (random), side (random)));
        set.insert (textures.back().get());
    }
    AtlasPage page;
    TextureAtlas::PlaceTextures (page, set, true, 1);

    // Then sizes no page holds, and one that is not a number at all.
    set.clear();
    for (auto [w, h] : { std::pair { INT_MAX, INT_MAX }, { INT_MAX, 5 }, { 0, 100 } })
    {
        textures.push_back (Drawn (w, h));
        set.insert (textures.back().get());
    }
    // This replaces the 0 x 100 size of the last texture, so the three textures checked below are
    // the last three in the vector.
    textures.back()->SetPixelSize (std::numeric_limits<float>::quiet_NaN(), 1e30f);
    EXPECT_EQ (TextureAtlas::PlaceTextures (page, set, false, 1), -1);
    for (size_t i = 1; i <= 3; ++i)
        EXPECT_EQ (textures[textures.size() - i]->placementWidth, 0);

    std::vector<const SecretTexture*> placed;
    for (const auto& t : textures)
    {
        // Textures without an area are left out of the overlap check. The product is taken in 64
        // bits so that large sides cannot overflow.
        if (t->placementWidth * int64_t (t->placementHeight) == 0)
            continue;
        EXPECT_GE (t->placementX, 0);
        EXPECT_GE (t->placementY, 0);
        EXPECT_LE (t->placementX + int64_t (t->placementWidth), AtlasPage::size);
        EXPECT_LE (t->placementY + int64_t (t->placementHeight), AtlasPage::size);
        for (const SecretTexture* o : placed)
        {
            // Rectangles are half open: one that ends at x 100 and one that starts at x 100 count
            // as apart.
            const bool apart = t->placementX + t->placementWidth <= o->placementX
                               || o->placementX + o->placementWidth <= t->placementX
                               || t->placementY + t->placementHeight <= o->placementY
                               || o->placementY + o->placementHeight <= t->placementY;
            EXPECT_TRUE (apart);
        }
        placed.push_back (t.get());
    }
    // Keeps the loop above from passing on an almost empty page. About 1 in 100 random sizes has a
    // zero side, so nearly all of the 400 should be placed.
    EXPECT_GT (placed.size(), 350u);
}
