// A page's rebuild draws, merges and uploads only the part of the page its textures lie in, not
// the whole 4096 x 4096: opening a warning page fills a fresh layer-1 page with a few textures.
#include "FixedWindowHost.h"
#include "RasterTestSupport.h"

#include "render/FrameSteps.h"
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
