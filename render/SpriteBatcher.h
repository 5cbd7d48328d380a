#pragma once
// Places each page's textures on its layer's atlas page and cuts its sprites into batches, once
// per page and frame; the GL-free half of drawing a frame. Tells the user once per page and reset
// when a page runs out of room.

#include "render/AtlasPage.h"
#include "render/FrameSteps.h"
#include "render/SpriteBatch.h"

class ModuleAPI;

class SpriteBatcher : public FrameViewSink
{
public:
    static constexpr const char* outOfRoomMessage = "Error: Not enough graphics memory allocated!";

    explicit SpriteBatcher (ModuleAPI& hostApi) : host (hostApi) {}

    // A page in its first frame (changed) is placed afresh but not batched: it draws nothing yet.
    bool BatchSprites (int layer, View* view, const std::vector<Sprite>& sprites, std::set<Texture*>& textures,
                       BatchMap& map, bool changed);
    void TakeView (int layer, View& view, const std::vector<Sprite>& sprites, std::set<Texture*>& textures,
                   bool changed) override;

    AtlasPage& GetPage (int layer) { return pages[layer == 1 ? 1 : 0]; }
    bool GetLayerFlag (int layer) { return GetPage (layer).full; }

    // This frame's batches; the server empties it when the frame is drawn.
    BatchMap batches;

private:
    ModuleAPI& host;
    AtlasPage pages[2];
};
