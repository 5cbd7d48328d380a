/*
 * Checks how a sprite is placed inside its parent and passes its pixel size on to its texture, and
 * how a pointer position on the colour wheel becomes hue, saturation and value. The wheel cases
 * run from a table, each with a new texture and the same starting values, so no pick depends on an
 * earlier one. A pick that changes a value must also record the wheel anew; one that changes
 * nothing must leave the texture empty.
 */
#include "render/MouseState.h"
#include "render/SecretTexture.h"
#include "render/Sprite.h"

#include "DrawRecordDump.h"

#include <gtest/gtest.h>

namespace
{
Sprite Parent()
{
    Sprite p(400, 200);
    p.xx = 10;
    p.yy = 20;
    return p;
}

TEST(TexturedSprite, TheTextureLearnsTheSizeItIsShownAt)
{
    SecretTexture t;
    // Positions and sizes are fractions of the parent: x is 10 + 0.25 * 400 = 110 and the width
    // 0.5 * 400 = 200. A negative height is a count of pixels, so -30 gives 30.
    const Sprite s = MakeTexturedSprite(Parent(), &t, 0.25f, 0.5f, 0.5f, -30);
    EXPECT_EQ(s.texture, &t);
    EXPECT_FLOAT_EQ(s.xx, 110);
    EXPECT_FLOAT_EQ(s.yy, 120);
    EXPECT_EQ(t.pixelWidth, 200);
    EXPECT_EQ(t.pixelHeight, 30);

    // Sizes below a pixel leave the texture as it was; no texture, no size call.
    MakeTexturedSprite(Parent(), &t, 0, 0, 299.6f / 400, 0.4f / 200);
    // The width of 299.6 would be valid, but the height of 0.4 is below a pixel, so neither side
    // is taken over.
    EXPECT_EQ(t.pixelWidth, 200);
    EXPECT_EQ(MakeTexturedSprite(Parent(), nullptr, 0, 0, 1, 1).texture, nullptr);

    Sprite shown = s;
    shown.ww = 64.4f;
    shown.hh = 31.5f;
    const Sprite copy = shown.SyncTexture();
    EXPECT_EQ(copy.texture, &t);
    // Sizes are rounded to the nearest pixel: 64.4 gives 64 and 31.5 gives 32.
    EXPECT_EQ(t.pixelWidth, 64);
    EXPECT_EQ(t.pixelHeight, 32);
    EXPECT_EQ(Sprite().SyncTexture().texture, nullptr);
}

struct Pick
{
    // Pointer position, drag distance and buttons, then the values expected after the pick and
    // whether the wheel is recorded again.
    int mx, my, dx;
    bool pressed, dragging;
    float hue, saturation, value;
    bool redrawn;
};

TEST(ColourWheelPick, RingSetsHueDiscSetsValueAndSaturationBandDoesNothing)
{
    Sprite wheel(200, 200);
    wheel.xx = 100;
    wheel.yy = 100;
    // Stored values before each pick: hue 0.1, saturation 0.9, value 0.8. The centre is (200, 200).
    const Pick picks[] = {
        {200, 200, 0, true, false, 0.1f, 0.5f, 0.5f, true},          // centre
        {230, 170, 0, true, false, 0.1f, 0.25f, 0.75f, true},        // inner disc, u 0.15, v -0.15
        {264, 200, 0, true, false, 0.1f, 0.9f, 0.8f, false},         // band: d 0.1024
        {280, 200, 0, true, false, 0.25f, 0.9f, 0.8f, true},         // ring, right
        {120, 200, 0, true, false, -0.25f, 0.9f, 0.8f, true},        // ring, left
        {200, 295, 0, true, false, 0.0f, 0.9f, 0.8f, true},          // ring, bottom
        {200, 200, 80, true, true, 0.25f, 0.9f, 0.8f, true},         // dragged onto the ring
        {280, 200, 0, false, false, 0.1f, 0.9f, 0.8f, false},        // not pressed
        {350, 200, 0, true, false, 0.1f, 0.9f, 0.8f, false},         // outside the sprite
    };
    for (const Pick& p : picks)
    {
        SecretTexture texture;
        MouseState mouse;
        mouse.mx = p.mx;
        mouse.my = p.my;
        // While dragging, dx is added to the position: 200 + 80 = 280 picks the same hue as a
        // press at 280.
        mouse.dx = p.dx;
        mouse.pressed = p.pressed ? 1 : 0;
        mouse.dragging = p.dragging ? 1 : 0;
        float hue = 0.1f, saturation = 0.9f, value = 0.8f;
        CanvasColor out;
        const CanvasColor result = ColourWheelPick(wheel, out, &texture, mouse, hue, saturation, value);
        const std::string where = std::to_string(p.mx) + "," + std::to_string(p.my);
        EXPECT_NEAR(hue, p.hue, 1e-6f) << where;
        EXPECT_NEAR(saturation, p.saturation, 1e-6f) << where;
        EXPECT_NEAR(value, p.value, 1e-6f) << where;
        // The returned colour uses the saturation less 0.25, while the stored saturation keeps its
        // full value.
        EXPECT_EQ(result, CanvasColor::FromHSV(hue, saturation - 0.25f, value, 1.0f)) << where;
        EXPECT_EQ(out, result) << where;
        EXPECT_EQ(texture.IsEmpty(), ! p.redrawn) << where;
        if (p.redrawn)
        {
            EXPECT_EQ(draw_record_dump::Lines(texture.colourList).at(0),
                      "ColourWheel " + draw_record_dump::Float(hue) + " " + draw_record_dump::Float(saturation) + " "
                          + draw_record_dump::Float(value))
                << where;
        }
    }

    // Without a texture the pick still updates the values.
    MouseState centre;
    centre.mx = centre.my = 200;
    centre.pressed = 1;
    float hue = 0.3f, saturation = 0, value = 0;
    CanvasColor out;
    EXPECT_EQ(ColourWheelPick(wheel, out, nullptr, centre, hue, saturation, value),
              CanvasColor::FromHSV(0.3f, 0.25f, 0.5f, 1.0f));
}
}
