#pragma once
// Window mouse events as the render loop's incoming pointer state, which the next frame copies
// (see PointerEvent for what each does, RenderComponent::TakePointerEvent for when).

class RenderComponent;

namespace EditorPointerInput
{
    void Move (RenderComponent& loop, float scale, float x, float y);
    void Down (RenderComponent& loop, bool rightButton);
    // Only once the mouse has moved since the press (JUCE's mouseWasDraggedSinceMouseDown).
    void Drag (RenderComponent& loop, float scale, bool draggedSincePress, float distanceX, float distanceY);
    void Up (RenderComponent& loop, bool rightButton, bool draggedSincePress);
    void Wheel (RenderComponent& loop, float deltaX, float deltaY);
}
