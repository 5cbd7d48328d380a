/*
 * Checks the pointer state's hit tests, button and drag queries and sprite-relative positions by
 * setting its public fields directly, with no window or events. The pointer is at mx, my and a
 * drag adds dx, dy: plain tests use the first point, drag tests the sum. The button argument is
 * true for a left drag and false for a right one. Sprite edges are half open, with left and top
 * inside, right and bottom outside.
 */
#include "render/MouseState.h"
#include "render/Sprite.h"

#include <gtest/gtest.h>

#include <cstring>

TEST (MouseState, StartsZeroed)
{
    const MouseState mouse;
    // The comparison covers the whole object, padding included, so a field with a non-zero default
    // fails here even if no query reads it.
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
    // The sprite covers 10 to 29 on both axes. In the sixth row 5 + 6 = 11 enters it; in the last
    // 15 + 20 = 35 leaves it.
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
    // 10 lies left of 10.5. Truncating the sprite's edge to 10 would wrongly make this a hit.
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

    // The larger movement picks the axis whatever its sign: 5 up beats 1 across. The axis queries
    // also demand the matching button.
    MouseState left;
    left.dragging = 1;
    left.dx = 1;
    left.dy = -5;
    EXPECT_TRUE (left.IsDragging (true));
    EXPECT_FALSE (left.IsDragging (false));
    EXPECT_TRUE (left.IsDraggingVertically (true));
    EXPECT_FALSE (left.IsDraggingHorizontally (true));
    EXPECT_FALSE (left.IsDraggingVertically (false));

    // A right drag still needs the dragging flag, copied from left; rightDown decides which button
    // it counts for. With dx 7 against 5 the axis becomes horizontal.
    MouseState right = left;
    right.rightDown = 1;
    right.dx = 7;
    EXPECT_FALSE (right.IsDragging (true));
    EXPECT_TRUE (right.IsDragging (false));
    EXPECT_TRUE (right.IsDraggingHorizontally (false));
}

TEST (MouseState, RelativeAndSingleAxisTests)
{
    Sprite s (200, 100);
    s.xx = 100.0f;
    s.yy = 50.0f;
    MouseState m;
    m.mx = 150;
    m.my = 75;
    m.dx = 50;
    m.dy = -25;

    // The drag ends at 200, 50: (200 - 100) / 200 = 0.5 across and 0 at the top edge.
    EXPECT_FLOAT_EQ (m.DragRelativeX (s), 0.5f);
    EXPECT_FLOAT_EQ (m.DragRelativeY (s), 0.0f);
    float x = -1, y = -1, fx = -1, fy = -1;
    m.DragRelative (s, x, y);
    EXPECT_FLOAT_EQ (x, 0.5f);
    EXPECT_FLOAT_EQ (y, 0.0f);
    // This one measures from the pointer without the drag, (150 - 100) / 200 = 0.25, and returns
    // the drag separately as a signed fraction of the sprite's size, -25 / 100 down.
    EXPECT_TRUE (m.RelativeToSprite (s, x, y, fx, fy));
    EXPECT_FLOAT_EQ (x, 0.25f);
    EXPECT_FLOAT_EQ (y, 0.25f);
    EXPECT_FLOAT_EQ (fx, 0.25f);
    EXPECT_FLOAT_EQ (fy, -0.25f);

    struct Case
    {
        int mx, my, dx;
        bool overVertically, dragOverHorizontally;
    };
    const Case cases[] = {
        { 0, 50, 100, true, true },      // far left, but the drag brings it in
        { 0, 149, 0, true, false },      // bottom row inside
        { 500, 150, -201, false, true }, // bottom edge outside; 299 is the last column inside
        { 120, 49, 180, false, false },  // 300 is the right edge, outside
    };
    for (const auto& c : cases)
    {
        MouseState p;
        p.mx = c.mx;
        p.my = c.my;
        p.dx = c.dx;
        // A dy this large would carry the pointer far below the sprite, so the expected hits hold
        // only if both queries ignore it.
        p.dy = 1000;
        EXPECT_EQ (p.OverVertically (s), c.overVertically) << c.mx << "," << c.my;
        EXPECT_EQ (p.DragOverHorizontally (s), c.dragOverHorizontally) << c.mx << "," << c.dx;
    }

    // x still holds 0.25 from the call above, so reading 0 proves that the failing call writes its
    // output.
    const Sprite empty;
    EXPECT_FALSE (m.RelativeToSprite (empty, x, y, fx, fy));
    EXPECT_EQ (x, 0.0f) << "a zero-sized sprite gives 0, not infinity";
    EXPECT_EQ (m.DragRelativeY (empty), 0.0f);
}
