#pragma once
// The frame's pointer state, handed to every drawing and widget call. Its 17 fields and their order
// are shared with module libraries.

#include <cstdint>

struct Sprite;

struct MouseState
{
    int32_t dragging = 0;     // a drag is in progress
    int32_t rightDown = 0;    // ... with the other (right) button
    int32_t mx = 0;           // pointer position, window pixels
    int32_t my = 0;
    int32_t dx = 0;           // drag offset since the press
    int32_t dy = 0;
    float ddx = 0.0f;         // change of the drag offset in this frame
    float ddy = 0.0f;
    int32_t pressed = 0;
    int32_t justPressed = 0;  // cleared by the widget that takes it
    int32_t click = 0;        // a release without a drag in this frame
    int32_t dragRelease = 0;  // a release after a drag in this frame
    int32_t mute = 0;         // set by a widget that consumed the pointer for the rest of the frame
    float wx = 0.0f;          // wheel movement of this frame
    float wy = 0.0f;
    float lastwy = 0.0f;      // the previous frame's vertical wheel movement
    int32_t timeHeld = 0;     // frames the button has been held

    MouseState() = default;

    // The integer position inside the sprite: left and top edges in, right and bottom out.
    bool Over (const Sprite& sprite) const;
    // The same for the position plus the drag offset.
    bool DragOver (const Sprite& sprite) const;
    bool Click() const { return mute == 0 && click > 0; }
    // A drag with the left button (true) or the other one (false).
    bool IsDragging (bool leftButton) const { return dragging != 0 && (rightDown == 0) == leftButton; }
    bool IsDraggingVertically (bool leftButton) const;
    bool IsDraggingHorizontally (bool leftButton) const;

    // Only the vertical extent of the sprite is tested (pointer position).
    bool OverVertically (const Sprite& sprite) const;
    // Only the horizontal extent, with the drag offset.
    bool DragOverHorizontally (const Sprite& sprite) const;
    // The dragged pointer position (position plus drag offset) as fractions of the sprite.
    float DragRelativeX (const Sprite& sprite) const;
    float DragRelativeY (const Sprite& sprite) const;
    void DragRelative (const Sprite& sprite, float& x, float& y) const;
    // The position and the drag offset as fractions of the sprite; true when the pointer is over it.
    bool RelativeToSprite (const Sprite& sprite, float& x, float& y, float& dxFraction, float& dyFraction) const;
};

static_assert (sizeof (MouseState) == 17 * 4);
