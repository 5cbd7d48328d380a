#pragma once
// The part of a frame that every sprite server runs alike, on the render thread: start the frame,
// drain the key presses, run the pages top first (only the top page gets keys), collect each
// page's textures to place, check its layer against its place on the stack, hand it to the
// server, mute the pointer below a blocking page, and apply the queued opens and closes.

#include "render/Sprite.h"

#include <set>
#include <vector>

class RenderComponent;
class Texture;
class View;

class FrameViewSink
{
public:
    virtual ~FrameViewSink() = default;
    // A page whose layer fits its place: its sprites and the textures to place (every textured
    // quad's texture when the page changed, else only the dirty ones with a colour list).
    virtual void TakeView (int layer, View& view, const std::vector<Sprite>& sprites, std::set<Texture*>& textures,
                           bool changed) = 0;
};

// The textures a page's sprite list asks to be placed this frame.
void CollectTextures (const std::vector<Sprite>& sprites, bool changed, std::set<Texture*>& textures);

// Runs the shared steps of one frame. The server raises the frame counter when the frame ends.
void RunFrameViews (RenderComponent& loop, int width, int height, bool rollPointer, bool sizeChanged,
                    FrameViewSink& sink);
