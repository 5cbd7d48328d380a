#pragma once
// One drawn batch of a frame: which program draws it, on which atlas page, which vertices of the
// program's buffers, and with which meter (or line thickness), colour and light.

#include "render/CanvasColor.h"

#include <cstdint>

// A run of vertices in a program's buffers; a count of 0 draws nothing.
struct VertexRange
{
    int64_t first = 0;
    int64_t count = 0;
};

struct SpriteDrawCall
{
    int32_t kind = 0;         // the batch kind: 0 or 4 quads, 1 to 3 a line
    int32_t textureKind = 0;  // 2 selects the bitmap program
    int32_t layer = 0;        // the view's layer, which is also its atlas page
    int64_t firstVertex = 0;
    int64_t vertexCount = 0;
    float value = 0.0f;       // the batch's meter; the thickness for a line
    CanvasColor colour;
    float lightX = 0.5f;
    float lightY = 0.5f;
    float lightIntensity = 0.5f;
    float lightDistance = 0.5f;
};
