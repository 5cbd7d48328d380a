#pragma once
// The rasteriser's pixels into the atlas's page textures, on the OpenGL thread with the context
// current. A page without a texture (its program could not be built) takes nothing.

#include "render/PageTextureUpload.h"

class GLPageUpload : public PageTextureUpload
{
public:
    void BindPage (uint32_t textureName) override;
    void Upload (int x, int y, int width, int height, const uint8_t* rgba) override;

private:
    uint32_t bound = 0;
};
