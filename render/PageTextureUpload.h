#pragma once
// Where the rasteriser's pixels go: the OpenGL program's page textures in the program, a recorder
// in tests. Both sides meet only here, so the rasteriser builds and runs without a GL context.

#include <cstdint>

class PageTextureUpload
{
public:
    virtual ~PageTextureUpload() = default;

    // Makes the page's texture (its OpenGL name) the target of the uploads that follow.
    virtual void BindPage (uint32_t textureName) = 0;

    // Replaces the texels of the rectangle with tightly packed rows of RGBA bytes
    // (width * 4 bytes a row, height rows, mip level 0).
    virtual void Upload (int x, int y, int width, int height, const uint8_t* rgba) = 0;
};
