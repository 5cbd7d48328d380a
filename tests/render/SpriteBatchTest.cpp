// Cutting a view's sprite list into batches.
#include "render/SecretTexture.h"
#include "render/SpriteBatch.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace
{
    // The module interface gives every appended sprite its current colour.
    const CanvasColor tint { 0.2f, 0.4f, 0.6f, 1.0f };

    Sprite Quad (Texture* t = nullptr, float meter = 0.5f, CanvasColor c = tint)
    {
        Sprite s (10, 10);
        s.texture = t;
        s.meter = meter;
        s.color = c;
        return s;
    }

    Sprite Line()
    {
        // Static because the sprite stores the pointer and does not copy the points, which must
        // therefore outlive this function.
        static const float points[] = { 0, 0, 1, 1 };
        Sprite s;
        s.InitLine (Sprite::line, points, 2, 0.1f, 0.0f, 1.0f);
        // Must follow InitLine, which resets the colour.
        s.color = tint;
        return s;
    }

    // A light reuses the quad's fields: xx and yy are its position, ww its intensity and hh its
    // distance.
    Sprite Light (float x, float y)
    {
        Sprite s;
        s.kind = Sprite::light;
        s.xx = x;
        s.yy = y;
        s.ww = 0.7f;
        s.hh = 0.9f;
        s.color = tint;
        return s;
    }

    // Reduces each batch to its first index and sprite count.
    std::vector<std::pair<int, int>> Runs (const std::vector<Sprite>& sprites)
    {
        std::vector<SpriteBatch> batches;
        CutBatches (sprites, batches);
        std::vector<std::pair<int, int>> runs;
        for (const SpriteBatch& b : batches)
            runs.emplace_back (b.first, b.count);
        return runs;
    }

    using Runs_t = std::vector<std::pair<int, int>>;
}

TEST (SpriteBatch, RunsBreakAtLinesLightsMetersTintsAndPrograms)
{
    // Textured quads share a batch while their meter, colour without alpha and texture kind agree.
    // In the first case the untextured quad at index 2 joins the line at index 3, giving { 2, 2 }.
    // A light begins a new batch, and the quad after it joins that batch.
    SecretTexture lit, bitmap;
    bitmap.kind = SecretTexture::bitmap;
    const CanvasColor c { 0.2f, 0.4f, 0.6f, 1.0f }, translucent { 0.2f, 0.4f, 0.6f, 0.3f }, red { 0.9f, 0.4f, 0.6f, 1.0f };

    struct Case
    {
        const char* name;
        std::vector<Sprite> sprites;
        Runs_t runs;
    } cases[] = {
        { "quads around a line", { Quad (&lit), Quad (&lit), Quad(), Line(), Quad (&lit) }, { { 0, 2 }, { 2, 2 }, { 4, 1 } } },
        { "alpha differs only", { Quad (&lit, 0.5f, c), Quad (&lit, 0.5f, translucent) }, { { 0, 2 } } },
        { "red differs", { Quad (&lit, 0.5f, c), Quad (&lit, 0.5f, red) }, { { 0, 1 }, { 1, 1 } } },
        { "meter differs", { Quad (&lit, 0.5f), Quad (&lit, 0.6f) }, { { 0, 1 }, { 1, 1 } } },
        { "lit then bitmap", { Quad (&lit), Quad (&bitmap), Quad (&bitmap) }, { { 0, 1 }, { 1, 2 } } },
        { "a light opens a batch", { Quad (&lit), Light (0, 0), Quad (&lit) }, { { 0, 1 }, { 1, 2 } } },
        { "empty", {}, {} },
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE (k.name);
        EXPECT_EQ (Runs (k.sprites), k.runs);
    }
}

TEST (SpriteBatch, MeterIsCappedAndLightsCarryOver)
{
    SecretTexture lit;
    std::vector<Sprite> sprites { Quad (&lit, 1.5f), Light (0.0f, 0.3f), Quad (&lit, 1.5f) };
    std::vector<SpriteBatch> batches;
    CutBatches (sprites, batches);
    ASSERT_EQ (batches.size(), 2u);
    // The meter of 1.5 is held at 0.98.
    EXPECT_FLOAT_EQ (batches[0].meter, 0.98f);
    EXPECT_EQ (batches[0].textureKind, SecretTexture::lit);
    // No light has come yet, so the first batch has the default of 0.5.
    EXPECT_FLOAT_EQ (batches[0].lightY, 0.5f);
    EXPECT_EQ (batches[1].kind, Sprite::light);
    // The light's x of 0 also comes out as 0.5, while its y of 0.3 is taken as given.
    EXPECT_FLOAT_EQ (batches[1].lightX, 0.5f);
    EXPECT_FLOAT_EQ (batches[1].lightY, 0.3f);
    EXPECT_FLOAT_EQ (batches[1].lightIntensity, 0.7f);
    EXPECT_FLOAT_EQ (batches[1].lightDistance, 0.9f);
}

TEST (SpriteBatch, HostileListsAreCoveredByContiguousBatches)
{
    // The fixed seed repeats the same list on each run with a given standard library.
    std::mt19937 random (3);
    std::uniform_int_distribution<int> kind (-2, 7);
    std::vector<Sprite> sprites;
    for (int i = 0; i < 500; ++i)
    {
        Sprite s = kind (random) % 2 == 0 ? Line() : Quad();
        s.kind = kind (random);  // lines without frames, unknown kinds
        // A line keeps its own data in the quad's fields. Once relabelled as a quad, it would
        // offer those bytes as a texture pointer, so the field is nulled before CutBatches can
        // follow it.
        if (s.kind == Sprite::quad)
            s.texture = nullptr;
        // NaN is unequal even to itself, so these sprites test that comparing meters never yields
        // an empty batch or loses a sprite.
        s.meter = i % 7 == 0 ? std::numeric_limits<float>::quiet_NaN() : 1e30f;
        sprites.push_back (s);
    }
    std::vector<SpriteBatch> batches;
    CutBatches (sprites, batches);
    // The index where the following batch has to start. Equality rules out gaps and overlaps, and
    // ending at 500 shows that no sprite was left over.
    int next = 0;
    for (const SpriteBatch& b : batches)
    {
        EXPECT_EQ (b.first, next);
        EXPECT_GT (b.count, 0);
        next += b.count;
    }
    EXPECT_EQ (next, 500);
}
