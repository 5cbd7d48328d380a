/*
 * Turns batches of sprites into triangle corners, written at the same index into the position and
 * texture arrays. Batches append until Clear, and each returned range tells which vertices to draw
 * for its batch.
 */
#include "render/QuadVertexArrays.h"

#include "render/AtlasPage.h"
#include "render/Texture.h"

#include <cmath>

void QuadPositions (const Sprite& s, float* out)
{
    // The size is rounded apart from the corner, so it does not change with position: 10.4 and a
    // width of 5.4 give edges 10 and 15, though 15.8 would round to 16.
    const float x0 = std::floor (s.xx + 0.5f), y0 = std::floor (s.yy + 0.5f);
    const float x1 = x0 + std::floor (s.ww + 0.5f), y1 = y0 + std::floor (s.hh + 0.5f);
    const float corners[12] = { x1, y1, x1, y0, x0, y1, x1, y0, x0, y0, x0, y1 };
    for (int i = 0; i < 12; ++i)
        out[i] = corners[i];
}

namespace
{
    void QuadTexCoords (const Texture& t, float* out)
    {
        float r[4] = { 0, 0, 0, 0 };
        t.GetAtlasRect (r);
        const float side = float (AtlasPage::size);
        const float uL = r[0] / side, vT = r[1] / side, uR = (r[0] + r[2]) / side, vB = (r[1] + r[3]) / side;
        const float corners[12] = { uR, vB, uR, vT, uL, vB, uR, vT, uL, vT, uL, vB };
        for (int i = 0; i < 12; ++i)
            out[i] = corners[i];
    }
}

VertexRange QuadVertexArrays::AddBatch (const SpriteBatch& batch, const Sprite* first, bool& refresh)
{
    const int64_t before = triangleCount;
    // Reserves two triangles for every sprite, including those skipped below; the 64-bit sum
    // cannot overflow.
    if (batch.count < 0 || before + 2 * int64_t (batch.count) > triangleLimit)
        return {};
    for (int32_t i = 0; i < batch.count; ++i)
    {
        const Sprite& s = first[i];
        if (s.kind != Sprite::quad || s.texture == nullptr)
            continue;
        const size_t at = size_t (triangleCount) * 6;  // three vertices of two floats a triangle
        QuadTexCoords (*s.texture, &texCoords[at]);
        QuadPositions (s, &positions[at]);
        triangleCount += 2;
    }
    if (triangleCount > 0)
        refresh = true;
    // First vertex and vertex count, three to a triangle.
    return { 3 * before, 3 * (triangleCount - before) };
}
