// A page's rebuild draws, merges and uploads only the part of the page its textures lie in, not
// the whole 4096 x 4096 (opening a warning page fills a fresh layer-1 page with a few textures),
// and copies the texels of textures whose lists are those of its last rebuild.
#include "FixedWindowHost.h"
#include "RasterTestSupport.h"

#include "render/FrameSteps.h"
#include "render/KeptCellImages.h"
#include "render/SecretTexture.h"
#include "render/WarningView.h"

#include <gtest/gtest.h>

namespace
{
int64_t Texels (const UploadRecorder& upload)
{
    int64_t n = 0;
    for (const RecordedUpload& u : upload.uploads)
        n += int64_t (u.w) * u.h;
    return n;
}
}

TEST (AtlasRebuildArea, AWarningPagesFirstFrameUploadsOnlyTheCornerItsTexturesFill)
{
    FixedWindowHost host;
    WarningView view (host, nullptr, "Not enough graphics memory allocated!");
    MouseState pointer;
    std::vector<KeyEvent> keys;
    ASSERT_TRUE (view.Frame (Sprite (1000, 700), pointer, keys));
    std::set<Texture*> textures;
    CollectTextures (view.GetDrawList(), true, textures);
    ASSERT_FALSE (textures.empty());

    AtlasPage page;
    ASSERT_GT (TextureAtlas::PlaceTextures (page, textures, true, 1), 0);
    ASSERT_TRUE (page.pending.rebuild);
    TextureAtlas atlas;
    atlas.rebuildAll = false;
    UploadRecorder upload;
    ASSERT_TRUE (RasteriseAtlasPage (atlas, page.pending, 1, 1.0f, false, upload));
    ReleaseRasterFontCache (atlas);

    const int64_t page4096 = int64_t (AtlasPage::size) * AtlasPage::size;
    EXPECT_LT (Texels (upload), page4096 / 4) << "fewer texels than the page";
    ASSERT_FALSE (upload.uploads.empty());
    const RecordedUpload& area = upload.uploads[0];
    for (Texture* t : textures)
    {
        const auto& s = static_cast<SecretTexture&> (*t);
        if (s.placementWidth <= 0)
            continue;
        // Every texture lies inside, with the gaps after it.
        EXPECT_GE (s.placementX, area.x);
        EXPECT_GE (s.placementY, area.y);
        EXPECT_LE (s.placementX + s.placementWidth + 2, area.x + area.w);
        EXPECT_LE (s.placementY + s.placementHeight + 2, area.y + area.h);
    }
}

namespace
{
// Textures of a page, rebuilt on one atlas as the frame does when a page of that layer opens.
struct RebuiltPage
{
    TextureAtlas atlas;
    UploadRecorder upload;

    RebuiltPage() { atlas.rebuildAll = false; }
    ~RebuiltPage() { ReleaseRasterFontCache (atlas); }

    const RecordedUpload& Rebuild (std::set<Texture*> textures)
    {
        AtlasPage page;
        EXPECT_EQ (TextureAtlas::PlaceTextures (page, textures, true, 1), int (textures.size()));
        EXPECT_TRUE (RasteriseAtlasPage (atlas, page.pending, 0, 1.0f, false, upload));
        return upload.uploads.back();
    }
    std::vector<uint8_t> TexelsOf (const RecordedUpload& u, const SecretTexture& t) const
    {
        std::vector<uint8_t> texels;
        for (int y = 0; y < t.placementHeight; ++y)
            for (int x = 0; x < t.placementWidth; ++x)
                for (int b = 0; b < 4; ++b)
                    texels.push_back (u.At (t.placementX + x, t.placementY + y, b));
        return texels;
    }
};

// A plate with a ring on it: no text, so no typefaces (and no display) are needed.
void Draw (SecretTexture& t, int w, int h, float ring, float grey)
{
    t.Clear();
    t.pixelWidth = w;
    t.pixelHeight = h;
    t.DrawRectangle ({ 0.05f, 0.05f, 0.9f, 0.9f }, 0.1f, 0.02f, grey);
    t.DrawEllipse ({ 0.2f, 0.2f, ring, 0.6f }, 0.05f, 0.8f, true);
    t.colourList.UniformFlags = 0;
}
}

// A page opens anew with mostly the same textures (the rack again under a new page, a warning
// opened twice): their texels are copied from the last rebuild, wherever they now lie, and only
// new or changed textures are drawn.
TEST (AtlasRebuildArea, TexturesWithTheSameListsAreKeptFromTheLastRebuild)
{
    SecretTexture gain, level, wide;
    Draw (gain, 60, 40, 0.5f, 0.5f);
    Draw (level, 60, 40, 0.6f, 0.4f);
    Draw (wide, 300, 80, 0.3f, 0.3f);

    RebuiltPage p;
    const RecordedUpload first = p.Rebuild ({ &gain, &level });
    EXPECT_EQ (p.atlas.keptCells->drawn, 2);
    EXPECT_EQ (p.atlas.keptCells->kept, 0);
    const auto gainTexels = p.TexelsOf (first, gain), levelTexels = p.TexelsOf (first, level);
    const int gainX = gain.placementX;

    // The larger texture goes first and pushes the other two along.
    const RecordedUpload second = p.Rebuild ({ &gain, &level, &wide });
    EXPECT_EQ (p.atlas.keptCells->drawn, 1);
    EXPECT_EQ (p.atlas.keptCells->kept, 2);
    EXPECT_NE (gain.placementX, gainX);
    EXPECT_EQ (p.TexelsOf (second, gain), gainTexels);
    EXPECT_EQ (p.TexelsOf (second, level), levelTexels);

    // A texture drawn anew is drawn again; what the last rebuild did not use is forgotten.
    Draw (level, 60, 40, 0.6f, 0.7f);
    const RecordedUpload third = p.Rebuild ({ &gain, &level });
    EXPECT_EQ (p.atlas.keptCells->drawn, 1);
    EXPECT_EQ (p.atlas.keptCells->kept, 1);
    EXPECT_NE (p.TexelsOf (third, level), levelTexels);
    EXPECT_EQ (p.atlas.keptCells->byContent[0].size(), 2u);
}
