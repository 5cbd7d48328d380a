#pragma once
// The bitmap program: full-colour bitmap textures from the same atlas pages as the lit sprites.
// OpenGL thread only.

#include "render/Canvas2Style.h"
#include "render/TexturedQuadProgram.h"

class BitmapProgram : public TexturedQuadProgram
{
public:
    // The style is not read. Answers the error text, empty on success.
    std::string Create (const Canvas2::Style&) { return Build ("BitmapFragment_glsl", juce::gl::GL_STATIC_DRAW); }
    void Release() { ReleaseGL(); }
    void Begin() { BeginDrawing ("bitmapTex"); }
    // Nothing at all is sent in a frame without bitmap quads.
    void Upload()
    {
        if (vertices.triangleCount > 0)
            SendVertices();
    }
};
