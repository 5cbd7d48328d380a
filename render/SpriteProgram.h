#pragma once
// The lit sprite program: lit textures drawn as shaded grey surfaces that glow in the sprite's
// colour where their light level passes the meter; bump-mapped under a movable light, or flat in
// the flat style. It holds the atlas state with the two page textures. OpenGL thread only.

#include "render/Canvas2Style.h"
#include "render/TextureAtlas.h"
#include "render/TexturedQuadProgram.h"

class SpriteProgram : public TexturedQuadProgram
{
public:
    SpriteProgram() { refresh = &atlas.refreshFlag; }

    // Answers the error text, empty on success; on failure nothing is created.
    std::string Create (const Canvas2::Style& style);
    void Release();
    // Once a frame before the batches are added.
    void Begin();
    void Upload() { SendVertices(); }
    // While the atlas asks for a rebuild, gives both page textures their 4096 x 4096 storage.
    void GivePageStorage();

    TextureAtlas atlas;
};
