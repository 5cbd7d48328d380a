#include "render/MouseState.h"
#include "render/Sprite.h"

#include <gtest/gtest.h>

#include <cstring>

TEST (MouseState, StartsZeroed)
{
    const MouseState mouse;
    const unsigned char zero[sizeof (MouseState)] = {};
    EXPECT_EQ (std::memcmp (&mouse, zero, sizeof mouse), 0);
    EXPECT_FALSE (mouse.Click());
    EXPECT_FALSE (mouse.IsDragging (true));
    EXPECT_FALSE (mouse.IsDragging (false));
}

TEST (MouseState, OverTestsIncludeTheTopLeftEdges)
{
    Sprite s (20, 20);
    s.xx = 10.0f;
    s.yy = 10.0f;
    struct Case
    {
        int mx, my, dx, dy;
        bool over, dragOver;
    };
    const Case cases[] = {
        { 10, 10, 0, 0, true, true },
        { 29, 29, 0, 0, true, true },
        { 30, 10, 0, 0, false, false },  // right edge outside
        { 10, 30, 0, 0, false, false },  // bottom edge outside
        { 9, 15, 0, 0, false, false },
        { 5, 15, 6, 0, false, true },    // dragged into the sprite
        { 15, 15, 0, 20, true, false },  // dragged out of it
    };
    for (const auto& c : cases)
    {
        MouseState mouse;
        mouse.mx = c.mx;
        mouse.my = c.my;
        mouse.dx = c.dx;
        mouse.dy = c.dy;
        EXPECT_EQ (mouse.Over (s), c.over) << c.mx << "," << c.my;
        EXPECT_EQ (mouse.DragOver (s), c.dragOver) << c.mx << "+" << c.dx << "," << c.my << "+" << c.dy;
    }

    Sprite fractional (10, 10);
    fractional.xx = 10.5f;
    MouseState mouse;
    mouse.mx = 10;
    mouse.my = 5;
    EXPECT_FALSE (mouse.Over (fractional)) << "the integer position is tested";
}

TEST (MouseState, ClicksAndDrags)
{
    MouseState mouse;
    mouse.click = 1;
    EXPECT_TRUE (mouse.Click());
    mouse.mute = 1;
    EXPECT_FALSE (mouse.Click()) << "a muted pointer has no click";

    MouseState left;
    left.dragging = 1;
    left.dx = 1;
    left.dy = -5;
    EXPECT_TRUE (left.IsDragging (true));
    EXPECT_FALSE (left.IsDragging (false));
    EXPECT_TRUE (left.IsDraggingVertically (true));
    EXPECT_FALSE (left.IsDraggingHorizontally (true));
    EXPECT_FALSE (left.IsDraggingVertically (false));

    MouseState right = left;
    right.rightDown = 1;
    right.dx = 7;
    EXPECT_FALSE (right.IsDragging (true));
    EXPECT_TRUE (right.IsDragging (false));
    EXPECT_TRUE (right.IsDraggingHorizontally (false));
}
