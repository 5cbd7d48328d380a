// The vertex tables of the lit and bitmap programs: capacity, whole-pixel corners, texture
// coordinates from the atlas rectangle, and the uniforms the frame derives.
#include "render/DrawUniforms.h"
#include "render/QuadVertexArrays.h"
#include "render/SecretTexture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    struct Quads
    {
        SecretTexture texture;
        std::vector<Sprite> sprites;
        QuadVertexArrays arrays;
        bool refresh = false;

        Quads()
        {
            // On a 4096-texel page this rectangle gives exact fractions: u runs from 1024/4096 =
            // 0.25 to 1536/4096 = 0.375, v from 0.5 to 0.75.
            texture.placementX = 1024;
            texture.placementY = 2048;
            texture.placementWidth = 512;
            texture.placementHeight = 1024;
        }
        VertexRange Add (int quads)
        {
            // The sprites are replaced on each call while `arrays` persists, so successive calls
            // fill one vertex table.
            sprites.assign (size_t (quads), Sprite (10, 10));
            for (Sprite& s : sprites)
                s.texture = &texture;
            SpriteBatch b;
            b.count = quads;
            return arrays.AddBatch (b, sprites.data(), refresh);
        }
    };
}

TEST (QuadVertexArrays, RangesFollowEachOtherUntilTheTriangleLimit)
{
    Quads q;
    VertexRange r = q.Add (3);
    EXPECT_EQ (r.first, 0);
    // Two triangles of three vertices per quad: 3 quads take 18 vertices, and the next batch
    // starts at vertex 18.
    EXPECT_EQ (r.count, 18);
    EXPECT_TRUE (q.refresh);
    r = q.Add (2);
    EXPECT_EQ (r.first, 18);
    EXPECT_EQ (r.count, 12);

    Quads full;
    // 9998 quads make 19,996 triangles. One more quad reaches 19,998; the one after would need
    // 20,000 and is refused.
    full.Add (9998);
    r = full.Add (1);  // 19,998 triangles: still taken
    EXPECT_EQ (r.first, 3 * 19996);
    EXPECT_EQ (r.count, 6);
    r = full.Add (1);
    // A refused batch answers an empty range and leaves the triangle count as it was.
    EXPECT_EQ (r.first, 0);
    EXPECT_EQ (r.count, 0);
    EXPECT_EQ (full.arrays.triangleCount, 19998);

    Quads huge;
    r = huge.Add (100000);  // does not fit at all: nothing written, nothing overrun
    EXPECT_EQ (r.count, 0);
    EXPECT_EQ (huge.arrays.triangleCount, 0);
    EXPECT_FALSE (huge.refresh);
}

TEST (QuadVertexArrays, OnlyTexturedQuadsAddTrianglesButAllSpritesCountAgainstTheLimit)
{
    SecretTexture t;
    std::vector<Sprite> sprites (4, Sprite (10, 10));
    sprites[0].texture = &t;
    sprites[2].kind = Sprite::light;
    sprites[3].texture = &t;
    QuadVertexArrays arrays;
    bool refresh = false;
    SpriteBatch b;
    b.count = 4;
    const VertexRange r = arrays.AddBatch (b, sprites.data(), refresh);
    EXPECT_EQ (r.count, 12);

    QuadVertexArrays nearlyFull;
    // The two textured sprites would need only 4 triangles, and 19,993 + 4 would fit. Reserving
    // for all four sprites gives 20,001, which does not.
    nearlyFull.triangleCount = 19999 - 6;
    EXPECT_EQ (nearlyFull.AddBatch (b, sprites.data(), refresh).count, 0) << "4 sprites reserve 8 triangles";
}

TEST (QuadVertexArrays, CornersLieOnWholePixelsAndTexCoordsCoverTheAtlasRectangle)
{
    Sprite s (0, 0);
    // The edges are rounded: 10.5 becomes 11, 10.5 + 20.4 = 30.9 becomes 31, 3.4 becomes 3, and
    // 3.4 + 7.6 gives 11.
    s.xx = 10.5f;
    s.yy = 3.4f;
    s.ww = 20.4f;
    s.hh = 7.6f;
    float p[12];
    QuadPositions (s, p);
    // (X1, Y1) (X1, Y0) (X0, Y1) (X1, Y0) (X0, Y0) (X0, Y1)
    const float expected[12] = { 31, 11, 31, 3, 11, 11, 31, 3, 11, 3, 11, 11 };
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (p[i], expected[i]) << i;

    Quads q;
    q.Add (1);
    // Same corner order as the positions, so each u, v pair belongs to the vertex with the same
    // index.
    const float uv[12] = { 0.375f, 0.75f, 0.375f, 0.5f, 0.25f, 0.75f, 0.375f, 0.5f, 0.25f, 0.5f, 0.25f, 0.75f };
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (q.arrays.texCoords[size_t (i)], uv[i]) << i;
    EXPECT_EQ (q.arrays.positions[0], 10.0f);
}

TEST (DrawUniforms, MeterIsTheGlowThresholdAndPixelSizeFollowsRowsAndHeight)
{
    // The results fit 0.99 minus the argument, held to 0..1: -3 would give 3.99 and is cut to 1.
    EXPECT_NEAR (MeterUniform (0.98f), 0.01f, 1e-6f);
    EXPECT_NEAR (MeterUniform (0.5f), 0.49f, 1e-6f);
    EXPECT_EQ (MeterUniform (-3.0f), 1.0f);
    EXPECT_EQ (MeterUniform (2.0f), 0.0f);
    // Both cases fit rows * 800 / height: 3 * 800 / 600 = 4.
    EXPECT_FLOAT_EQ (PixelSizeUniform (2.0f, 800), 2.0f);
    EXPECT_FLOAT_EQ (PixelSizeUniform (3.0f, 600), 4.0f);
}
