/*
 * Checks a sprite's rectangle arithmetic, its queries and its second use as a line record.
 * Positions and sizes are in pixels, while most arguments are fractions of the sprite they are
 * applied to, so the tables can be worked out by hand from one parent or source rectangle. Beside
 * the rectangle, the tests watch which of kind, meter, colour and texture a derived sprite keeps.
 * The line tests also read raw bytes, since the offsets of the fields are part of the contract
 * with module libraries.
 */
#include "render/MouseState.h"
#include "render/Sprite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace
{
    int textureStandIn = 0;
    // Serves only for comparing pointers. It points at an int, so nothing may dereference it.
    Texture* const someTexture = reinterpret_cast<Texture*> (&textureStandIn);

    Sprite At (float x, float y, float w, float h)
    {
        Sprite s;
        s.xx = x;
        s.yy = y;
        s.ww = w;
        s.hh = h;
        return s;
    }

    void ExpectRect (const Sprite& s, float x, float y, float w, float h, const char* what)
    {
        EXPECT_FLOAT_EQ (s.xx, x) << what;
        EXPECT_FLOAT_EQ (s.yy, y) << what;
        EXPECT_FLOAT_EQ (s.ww, w) << what;
        EXPECT_FLOAT_EQ (s.hh, h) << what;
    }

    // Reads a value straight from the sprite's bytes. Copying with memcpy avoids the alignment and
    // aliasing rules that a cast pointer would break.
    template <typename T>
    T FieldAt (const Sprite& s, size_t offset)
    {
        T value;
        std::memcpy (&value, reinterpret_cast<const unsigned char*> (&s) + offset, sizeof value);
        return value;
    }
}

TEST (Sprite, ConstructorsAndPlacementByBounds)
{
    const Sprite window (10, 10);
    EXPECT_EQ (window.kind, Sprite::quad);
    ExpectRect (window, 0, 0, 10, 10, "window");
    EXPECT_EQ (window.texture, nullptr);
    EXPECT_EQ (window.color, CanvasColor());

    Sprite parent = At (100, 50, 300, 200);
    // Kind, meter, colour and texture all differ from the defaults, so it shows which of them a
    // derived sprite takes over.
    parent.kind = Sprite::light;
    parent.meter = 0.7f;
    parent.color = Color (0xff102030);
    parent.texture = someTexture;

    struct Case
    {
        Bounds b;
        float x, y, w, h;
    };
    // The parent spans 300 by 200 from (100, 50), so { 0.5, 0.5 } lands on 100 + 150 = 250 and 50
    // + 100 = 150. Nothing is clamped to the parent: x of -0.5 gives 100 - 150 = -50, and a width
    // of 2 gives 600.
    const Case cases[] = {
        { { 0.0f, 0.0f, 0.5f, 0.25f }, 100, 50, 150, 50 },
        { { 0.5f, 0.5f, -20.0f, -8.0f }, 250, 150, 20, 8 },  // negative sizes are pixels
        { { 0.1f, 0.2f, 0.0f, 0.0f }, 130, 90, 0, 0 },
        { { -0.5f, 1.0f, 2.0f, 1.0f }, -50, 250, 600, 200 },
    };
    for (const auto& c : cases)
    {
        // A plain sprite takes only its place from the parent; kind, texture and colour go back to
        // their defaults.
        const Sprite plain = MakePlainSprite (parent, c.b);
        ExpectRect (plain, c.x, c.y, c.w, c.h, "plain");
        EXPECT_EQ (plain.kind, Sprite::quad);
        EXPECT_EQ (plain.texture, nullptr);
        EXPECT_EQ (plain.color, CanvasColor());

        const Sprite sub = SubSprite (parent, c.b.x, c.b.y, c.b.w, c.b.h);
        ExpectRect (sub, c.x, c.y, c.w, c.h, "sub");
        EXPECT_EQ (sub.kind, Sprite::light) << "sub-sprites keep kind, meter and colour";
        EXPECT_EQ (sub.meter, 0.7f);
        EXPECT_EQ (sub.color, parent.color);
        EXPECT_EQ (sub.texture, nullptr);
    }
    ExpectRect (MakePlainSprite (parent, 0.5f, 0.0f, 0.5f, 1.0f), 250, 50, 150, 200, "plain by floats");
}

TEST (Sprite, DerivedSpritesMoveAndKeepOrClearTheirTexture)
{
    // Width, height, x and y all differ, so a method that mixes up the axes gives a wrong
    // rectangle.
    Sprite source = At (10, 20, 200, 100);
    source.texture = someTexture;
    source.meter = 0.4f;
    source.color = Color (0x80ffffff);

    struct Case
    {
        const char* name;
        std::function<Sprite (const Sprite&)> derive;
        float x, y, w, h;
        // Moving, scaling about the centre and fitting keep the texture, because the whole sprite
        // is still meant. Cutting out a part (an edge strip, slice, row, column or sub-rectangle)
        // clears it.
        bool keepsTexture;
    };
    // Offset counts in the sprite's own size: 10 + 0.5 * 200 = 110. Scaled keeps the centre (110,
    // 70). Column (2, 4) is 200 / 4 = 50 wide and starts at 10 + 2 * 50 = 110. RowRounded rounds
    // only its position: 20 + 0.5 * 33.3 = 36.7 becomes 37, but the height stays 33.3. FitAspect
    // shrinks the side that is too long and centres the result, so aspect 1 gives 100 by 100 at x
    // 60 and aspect 4 gives a height of 50 at y 45; an aspect of 0 changes nothing.
    const std::vector<Case> cases = {
        { "Offset", [] (const Sprite& s) { return s.Offset (0.5f, -1.0f); }, 110, -80, 200, 100, true },
        { "Scaled", [] (const Sprite& s) { return s.Scaled (0.5f); }, 60, 45, 100, 50, true },
        { "ScaledWidth", [] (const Sprite& s) { return s.ScaledWidth (0.5f); }, 60, 20, 100, 100, true },
        { "ScaledHeight", [] (const Sprite& s) { return s.ScaledHeight (0.5f); }, 10, 45, 200, 50, true },
        { "ScaledWidthLeft", [] (const Sprite& s) { return s.ScaledWidthLeft (0.25f); }, 10, 20, 50, 100, false },
        { "ScaledWidthRight", [] (const Sprite& s) { return s.ScaledWidthRight (0.25f); }, 160, 20, 50, 100, false },
        { "ScaledHeightTop", [] (const Sprite& s) { return s.ScaledHeightTop (0.3f); }, 10, 20, 200, 30, false },
        { "ScaledHeightBottom", [] (const Sprite& s) { return s.ScaledHeightBottom (0.3f); }, 10, 90, 200, 30, false },
        { "SliceX", [] (const Sprite& s) { return s.SliceX (0.25f, 0.5f); }, 60, 20, 100, 100, false },
        { "SliceY", [] (const Sprite& s) { return s.SliceY (0.1f, 0.5f); }, 10, 30, 200, 50, false },
        { "Column", [] (const Sprite& s) { return s.Column (2, 4); }, 110, 20, 50, 100, false },
        { "Row", [] (const Sprite& s) { return s.Row (1, 2.5f); }, 10, 60, 200, 40, false },
        { "RowRounded", [] (const Sprite& s) { return s.RowRounded (0.5f, 3.0f); }, 10, 37, 200, 100.0f / 3, false },
        { "SubSprite", [] (const Sprite& s) { return s.SubSprite ({ 0.5f, 0.5f, 0.5f, 0.5f }); }, 110, 70, 100, 50, false },
        { "FitAspect too wide", [] (const Sprite& s) { return s.FitAspect (1.0f); }, 60, 20, 100, 100, true },
        { "FitAspect too tall", [] (const Sprite& s) { return s.FitAspect (4.0f); }, 10, 45, 200, 50, true },
        { "FitAspect zero", [] (const Sprite& s) { return s.FitAspect (0.0f); }, 10, 20, 200, 100, true },
        { "FitAspectLeft", [] (const Sprite& s) { return s.FitAspectLeft (1.0f); }, 10, 20, 100, 100, true },
        { "FitAspectLeft too tall", [] (const Sprite& s) { return s.FitAspectLeft (4.0f); }, 10, 45, 200, 50, true },
        { "FitAspectRight", [] (const Sprite& s) { return s.FitAspectRight (1.0f); }, 110, 20, 100, 100, true },
        { "FitAspectTop too wide", [] (const Sprite& s) { return s.FitAspectTop (1.0f); }, 60, 20, 100, 100, true },
        { "FitAspectTop too tall", [] (const Sprite& s) { return s.FitAspectTop (4.0f); }, 10, 20, 200, 50, true },
    };
    for (const auto& c : cases)
    {
        const Sprite d = c.derive (source);
        ExpectRect (d, c.x, c.y, c.w, c.h, c.name);
        EXPECT_EQ (d.texture, c.keepsTexture ? someTexture : nullptr) << c.name;
        EXPECT_EQ (d.meter, 0.4f) << c.name;
        EXPECT_EQ (d.color, source.color) << c.name;
    }

    // The same rules from an origin of 0, where the shift stands alone: 2 * 100 = 200 for the
    // column and (200 - 100) / 2 = 50 for the fit.
    ExpectRect (At (0, 0, 400, 10).Column (2, 4), 200, 0, 100, 10, "column of 400");
    ExpectRect (At (0, 0, 200, 100).FitAspect (1.0f), 50, 0, 100, 100, "fit square");
    ExpectRect (At (0, 0, 200, 100).FitAspectRight (1.0f), 100, 0, 100, 100, "fit square right");
}

TEST (Sprite, QueriesGiveFractionsOfTheSprite)
{
    const Sprite s = At (100, 50, 200, 100);
    EXPECT_FLOAT_EQ (s.Aspect(), 2.0f);
    // A height this close to 0, of either sign, gives an aspect of 0 instead of a huge quotient
    // such as 10 / 0.0005 = 20000.
    EXPECT_EQ (At (0, 0, 10, 0.0005f).Aspect(), 0.0f);
    EXPECT_EQ (At (0, 0, 10, -0.0005f).Aspect(), 0.0f);

    const auto p = s.RelativePoint (150, 125);
    EXPECT_FLOAT_EQ (p.x, 0.25f);
    EXPECT_FLOAT_EQ (p.y, 0.75f);
    // Points outside the sprite are not clamped: (40 - 50) / 100 = -0.1.
    EXPECT_FLOAT_EQ (s.RelativeY (40), -0.1f);
    // The other sprite's centre is (250, 75), which gives 150 / 200 = 0.75 and 25 / 100 = 0.25.
    const auto centre = s.RelativeCentre (At (200, 50, 100, 50));
    EXPECT_FLOAT_EQ (centre.x, 0.75f);
    EXPECT_FLOAT_EQ (centre.y, 0.25f);

    MouseState mouse;
    mouse.mx = 150;
    mouse.my = 100;
    mouse.dx = 50;
    mouse.dy = -50;
    EXPECT_FLOAT_EQ (s.MouseRelative (mouse, true).x, 0.25f) << "no drag recorded: the offset is ignored";
    // The drag offset counts only when the mouse is dragging and the caller asks for it. Then x is
    // (150 + 50 - 100) / 200 = 0.5 and y is (100 - 50 - 50) / 100 = 0.
    mouse.dragging = 1;
    EXPECT_FLOAT_EQ (s.MouseRelative (mouse, false).x, 0.25f);
    const auto dragged = s.MouseRelative (mouse, true);
    EXPECT_FLOAT_EQ (dragged.x, 0.5f);
    EXPECT_FLOAT_EQ (dragged.y, 0.0f);
}

TEST (Sprite, LineRecordsReuseTheQuadFields)
{
    const float points[] = { 0.0f, 0.5f, 1.0f, 0.25f };
    Sprite line = At (1, 2, 3, 4);
    // Texture and colour are set beforehand to show that InitLine overwrites what a quad left in
    // the shared fields.
    line.texture = someTexture;
    line.color = Color (0xffffffff);
    // The arguments after the count are thickness, offset and scale, but the record stores scale
    // at byte 24, ahead of offset at byte 28. The step is not passed and becomes 1.
    line.InitLine (Sprite::line, points, 2, 0.25f, 0.1f, 2.0f);

    EXPECT_EQ (line.kind, Sprite::line);
    EXPECT_EQ (line.LinePoints(), points);
    EXPECT_EQ (line.LineCount(), 2);
    EXPECT_EQ (line.LineThickness(), 0.25f);
    EXPECT_EQ (line.LineScale(), 2.0f);
    EXPECT_EQ (line.LineOffset(), 0.1f);
    EXPECT_EQ (line.LineStep(), 1.0f);
    EXPECT_EQ (line.color, CanvasColor()) << "the stroke colour is set when the sprite is appended";

    // The byte layout module libraries read.
    EXPECT_EQ (FieldAt<const float*> (line, 8), points);
    // The points pointer fills bytes 8 to 15, so the count follows at 16. Moving or resizing a
    // field breaks these offsets even when the accessors still agree.
    EXPECT_EQ (FieldAt<int32_t> (line, 16), 2);
    EXPECT_EQ (FieldAt<float> (line, 20), 0.25f);
    EXPECT_EQ (FieldAt<float> (line, 24), 2.0f);
    EXPECT_EQ (FieldAt<float> (line, 28), 0.1f);
    EXPECT_EQ (FieldAt<float> (line, 32), 1.0f);
    EXPECT_EQ (FieldAt<uint32_t> (line, 36), 0u) << "the rest of the texture field is cleared";

    // This variant takes the step directly after the thickness, and a negative thickness is stored
    // unchanged.
    line.InitLineEx (Sprite::pointLine, points, 4, -0.5f, 3.0f, 0.0f, 1.0f);
    EXPECT_EQ (line.kind, Sprite::pointLine);
    EXPECT_EQ (line.LineCount(), 4);
    EXPECT_EQ (line.LineThickness(), -0.5f);
    EXPECT_EQ (line.LineStep(), 3.0f);
}
