#pragma once
// One window mouse event on its way from the message thread to the incoming pointer state, in
// pixels (window units times the server's scale, truncated toward zero), and what it does to that
// state. While a drag is recorded the position stays at the press point; the drag travels as an
// offset from it, which the frame start folds into the position when it takes the release.

#include "render/MouseState.h"

#include <cstdint>

struct PointerEvent
{
    enum class Kind : int32_t
    {
        move,
        down,
        drag,
        up,
        wheel
    };

    Kind kind = Kind::move;
    int32_t x = 0;            // move: the position; drag: the offset from the press point
    int32_t y = 0;
    bool rightButton = false; // down, up
    bool dragged = false;     // up: the mouse moved since the press
    float wheelX = 0.0f;      // wheel
    float wheelY = 0.0f;

    void ApplyTo (MouseState& m) const;

    // Whether the event must wait for a later frame: the state holds a release (a click or a
    // drag's end) that no frame has taken yet, which a move, a press or another release would be
    // merged into. Wheel movement only adds up, so it joins at once.
    bool WaitsBehind (const MouseState& m) const
    {
        return kind != Kind::wheel && (m.click != 0 || m.dragRelease != 0);
    }
};
