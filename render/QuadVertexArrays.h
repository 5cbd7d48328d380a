#pragma once
// The vertex data of the textured quad programs (lit and bitmap), kept on the CPU and sent to the
// program's two buffers once a frame: two triangles per textured quad, corners on whole frame
// pixels, texture coordinates from the texture's atlas rectangle.

#include "render/SpriteBatch.h"
#include "render/SpriteDrawCall.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The six corners of the sprite's two triangles (x, y pairs in frame pixels, y downwards).
void QuadPositions (const Sprite& sprite, float* twelveFloats);

class QuadVertexArrays
{
public:
    static constexpr int32_t triangleLimit = 19999;  // a batch is taken only while the total stays at or below
    static constexpr size_t floatCount = 120000;     // 60,000 vertices of two floats
    static constexpr size_t bufferBytes = floatCount * sizeof (float);

    QuadVertexArrays() : positions (floatCount), texCoords (floatCount) {}

    // Appends the batch's textured quads; a batch that would pass the limit adds nothing and
    // answers (0, 0). Sets `refresh` when the program holds any triangle.
    VertexRange AddBatch (const SpriteBatch& batch, const Sprite* first, bool& refresh);
    void Clear() { triangleCount = 0; }

    int32_t triangleCount = 0;
    std::vector<float> positions;
    std::vector<float> texCoords;
};
