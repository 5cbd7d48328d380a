#pragma once
// Window mouse events as the render loop's incoming pointer state, which the next frame copies.
// Positions are window units times the server's scale, truncated toward zero. While a drag is
// recorded the position stays at the press point; the drag travels as an offset from it, which
// the frame start folds into the position when it takes the release.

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
