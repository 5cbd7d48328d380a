/*
 * Folds one mouse event into the pointer state, where flags and wheel sums build up until they are
 * taken.
 */
#include "render/PointerEvent.h"

void PointerEvent::ApplyTo (MouseState& m) const
{
    switch (kind)
    {
        case Kind::move:
            // Moving the press point during a drag would shift the base of the offset.
            if (m.dragging != 0)
                return;
            m.mx = x;
            m.my = y;
            return;
        case Kind::down:
            m.pressed = 1;
            m.justPressed = 1;
            if (rightButton)
                m.rightDown = 1;
            return;
        case Kind::drag:
            m.dragging = 1;
            m.dx = x;
            m.dy = y;
            return;
        // Leaves dragging, dx and dy alone, so the offset is still there when the release is
        // taken.
        case Kind::up:
            if (dragged)
                m.dragRelease = 1;
            else
                m.click = 1;
            m.pressed = 0;
            if (rightButton)
                m.rightDown = 0;
            return;
        case Kind::wheel:
            m.wx += wheelX;
            m.wy += wheelY;
            return;
    }
}
