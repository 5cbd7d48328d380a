/*
 * Compares the mouse position and drag offset with a sprite's rectangle, giving hit tests and
 * positions as fractions of its size. Over and RelativeToSprite test the position mx, my alone,
 * while the Drag methods test or measure the point with dx, dy added. Nothing here changes the
 * state.
 */
#include "render/MouseState.h"

#include "render/Sprite.h"

#include <cstdlib>

namespace
{
    // The far edge is excluded, so a sprite at 10 with width 20 covers 10 up to but not including
    // 30, and adjoining sprites never both match.
    bool InsideX (float x, const Sprite& s) { return x >= s.xx && x < s.xx + s.ww; }
    bool InsideY (float y, const Sprite& s) { return y >= s.yy && y < s.yy + s.hh; }
    bool Inside (float x, float y, const Sprite& s) { return InsideX (x, s) && InsideY (y, s); }

    // A zero-sized sprite gives 0 rather than a division by zero.
    float Fraction (float offset, float size) { return size != 0.0f ? offset / size : 0.0f; }
}

bool MouseState::Over (const Sprite& sprite) const
{
    return Inside (static_cast<float> (mx), static_cast<float> (my), sprite);
}

bool MouseState::DragOver (const Sprite& sprite) const
{
    return Inside (static_cast<float> (mx) + static_cast<float> (dx), static_cast<float> (my) + static_cast<float> (dy),
                   sprite);
}

bool MouseState::IsDraggingVertically (bool leftButton) const
{
    // The comparison is strict: an exactly diagonal drag is neither vertical nor horizontal.
    return IsDragging (leftButton) && std::abs (dx) < std::abs (dy);
}

bool MouseState::IsDraggingHorizontally (bool leftButton) const
{
    return IsDragging (leftButton) && std::abs (dy) < std::abs (dx);
}

bool MouseState::OverVertically (const Sprite& sprite) const
{
    return InsideY (static_cast<float> (my), sprite);
}

bool MouseState::DragOverHorizontally (const Sprite& sprite) const
{
    return InsideX (static_cast<float> (mx) + static_cast<float> (dx), sprite);
}

float MouseState::DragRelativeX (const Sprite& sprite) const
{
    // The fraction is not clamped, so points outside give values below 0 or above 1. With mx 100,
    // dx 20, xx 50 and ww 200 it is 0.35.
    return Fraction (static_cast<float> (mx) + static_cast<float> (dx) - sprite.xx, sprite.ww);
}

float MouseState::DragRelativeY (const Sprite& sprite) const
{
    return Fraction (static_cast<float> (my) + static_cast<float> (dy) - sprite.yy, sprite.hh);
}

void MouseState::DragRelative (const Sprite& sprite, float& x, float& y) const
{
    x = DragRelativeX (sprite);
    y = DragRelativeY (sprite);
}

bool MouseState::RelativeToSprite (const Sprite& sprite, float& x, float& y, float& dxFraction,
                                   float& dyFraction) const
{
    // All four outputs are written even when the result is false.
    x = Fraction (static_cast<float> (mx) - sprite.xx, sprite.ww);
    y = Fraction (static_cast<float> (my) - sprite.yy, sprite.hh);
    dxFraction = Fraction (static_cast<float> (dx), sprite.ww);
    dyFraction = Fraction (static_cast<float> (dy), sprite.hh);
    return Over (sprite);
}
