#pragma once
// An inertial scroll position over a list of items: dragged or wheeled, it freewheels after a fling
// and comes to rest on a whole item; each new resting position is handed out once by Yield.

#include "modules/framework/VoderirModule.h"
#include "render/Sprite.h"

struct MouseState;

struct VoderirModule::Scroller
{
    bool active = false;
    bool moving = false;
    bool hasYield = false;
    double lastYield = 0.0;
    double position = 0.0;
    double speed = 0.0;   // pixels per frame
    double low = -10.0;
    double high = 10.0;
    int32_t numVisibleItems = 1;
    bool snap = true;
    bool nudgeUponClick = true;

    void SetLimits(double lowest, double highest);
    void Scroll(double newSpeed, Sprite sprite);
    void SetPosition(double p);
    double GetPosition() const { return position; }
    bool IsActive() const { return active; }
    bool JustMoved() const { return moving; }
    // Call once per frame; returns the new position.
    // They take the press (clear justPressed) when it lands on the sprite.
    double Drag(MouseState& mouse, bool leftButton, Sprite sprite, bool scrollWheel);
    double DragHorizontal(MouseState& mouse, bool leftButton, Sprite sprite);
    bool Yield(int& result);

private:
    // The shared motion of both directions; the axis values are already picked from the pointer.
    struct Axis
    {
        bool over, dragging, wheel;
        double delta, wheelDelta, size;
        bool singlePrecision;
    };
    double Move(MouseState& mouse, const Axis& axis, bool leftButton);
    void Clamp();
};
