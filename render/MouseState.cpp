#include "render/MouseState.h"

#include "render/Sprite.h"

#include <cstdlib>

namespace
{
    bool Inside (float x, float y, const Sprite& s)
    {
        return x >= s.xx && x < s.xx + s.ww && y >= s.yy && y < s.yy + s.hh;
    }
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
    return IsDragging (leftButton) && std::abs (dx) < std::abs (dy);
}

bool MouseState::IsDraggingHorizontally (bool leftButton) const
{
    return IsDragging (leftButton) && std::abs (dy) < std::abs (dx);
}
