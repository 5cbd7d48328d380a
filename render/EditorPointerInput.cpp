/*
 * Turns window mouse input into PointerEvent records for the render loop, each holding the fields
 * its kind needs and handed over through TakePointerEvent. Positions and drag distances are scaled
 * to frame pixels first; wheel deltas pass unscaled.
 */
#include "render/EditorPointerInput.h"

#include "render/RenderComponent.h"

#include <cstdint>

namespace
{
    // The cast drops the fraction towards zero: at scale 1.5, 7 gives 10 and -7 gives -10.
    int32_t Pixels (float scale, float v) { return static_cast<int32_t> (v * scale); }
}

void EditorPointerInput::Move (RenderComponent& loop, float scale, float x, float y)
{
    PointerEvent event;
    event.kind = PointerEvent::Kind::move;
    event.x = Pixels (scale, x);
    event.y = Pixels (scale, y);
    loop.TakePointerEvent (event);
}

void EditorPointerInput::Down (RenderComponent& loop, bool rightButton)
{
    PointerEvent event;
    event.kind = PointerEvent::Kind::down;
    event.rightButton = rightButton;
    loop.TakePointerEvent (event);
}

void EditorPointerInput::Drag (RenderComponent& loop, float scale, bool draggedSincePress, float distanceX,
                               float distanceY)
{
    // A press that has not moved yet sends no event, rather than a drag of zero distance.
    if (! draggedSincePress)
        return;
    PointerEvent event;
    event.kind = PointerEvent::Kind::drag;
    // The fields that hold a position for a move hold a distance here.
    event.x = Pixels (scale, distanceX);
    event.y = Pixels (scale, distanceY);
    loop.TakePointerEvent (event);
}

void EditorPointerInput::Up (RenderComponent& loop, bool rightButton, bool draggedSincePress)
{
    PointerEvent event;
    event.kind = PointerEvent::Kind::up;
    event.rightButton = rightButton;
    event.dragged = draggedSincePress;
    loop.TakePointerEvent (event);
}

void EditorPointerInput::Wheel (RenderComponent& loop, float deltaX, float deltaY)
{
    PointerEvent event;
    event.kind = PointerEvent::Kind::wheel;
    event.wheelX = deltaX;
    event.wheelY = deltaY;
    loop.TakePointerEvent (event);
}
