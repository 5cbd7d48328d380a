#include "render/EditorPointerInput.h"

#include "render/RenderComponent.h"

#include <cstdint>

namespace
{
    int32_t Pixels (float scale, float v) { return static_cast<int32_t> (v * scale); }
}

void EditorPointerInput::Move (RenderComponent& loop, float scale, float x, float y)
{
    loop.ChangeIncomingPointer ([&] (MouseState& m) {
        if (m.dragging != 0)
            return;
        m.mx = Pixels (scale, x);
        m.my = Pixels (scale, y);
    });
}

void EditorPointerInput::Down (RenderComponent& loop, bool rightButton)
{
    loop.ChangeIncomingPointer ([&] (MouseState& m) {
        m.pressed = 1;
        m.justPressed = 1;
        if (rightButton)
            m.rightDown = 1;
    });
}

void EditorPointerInput::Drag (RenderComponent& loop, float scale, bool draggedSincePress, float distanceX,
                               float distanceY)
{
    if (! draggedSincePress)
        return;
    loop.ChangeIncomingPointer ([&] (MouseState& m) {
        m.dragging = 1;
        m.dx = Pixels (scale, distanceX);
        m.dy = Pixels (scale, distanceY);
    });
}

void EditorPointerInput::Up (RenderComponent& loop, bool rightButton, bool draggedSincePress)
{
    loop.ChangeIncomingPointer ([&] (MouseState& m) {
        if (draggedSincePress)
            m.dragRelease = 1;
        else
            m.click = 1;
        m.pressed = 0;
        if (rightButton)
            m.rightDown = 0;
    });
}

void EditorPointerInput::Wheel (RenderComponent& loop, float deltaX, float deltaY)
{
    loop.ChangeIncomingPointer ([&] (MouseState& m) {
        m.wx += deltaX;
        m.wy += deltaY;
    });
}
