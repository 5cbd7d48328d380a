/*
 * Settles a view's textures on the layer's atlas page before its sprites are cut into batches, and
 * passes a full page on to the user as a message.
 */
#include "render/SpriteBatcher.h"

#include "modules/framework/ModuleAPI.h"
#include "render/TextureAtlas.h"

bool SpriteBatcher::BatchSprites (int layer, View* view, const std::vector<Sprite>& sprites,
                                  std::set<Texture*>& textures, BatchMap& map, bool changed)
{
    AtlasPage& page = GetPage (layer);
    if (TextureAtlas::PlaceTextures (page, textures, changed, 1) == -1 && ! page.reported)
    {
        page.reported = true;
        host.ShowMessage (outOfRoomMessage);
    }
    // Must leave before map[view], because the lookup alone would create an entry.
    if (changed)
        return true;
    CutBatches (sprites, map[view]);
    return true;
}

void SpriteBatcher::TakeView (int layer, View& view, const std::vector<Sprite>& sprites,
                              std::set<Texture*>& textures, bool changed)
{
    BatchSprites (layer, &view, sprites, textures, batches, changed);
}
