/*
 * Turns pointer and wheel input into a list position measured in items. Drag and DragHorizontal
 * pack the values of their direction into an Axis and share Move, which updates the speed, shifts
 * the position by drag, wheel or freewheel, and then checks whether it has come to rest. A new
 * resting place sets hasYield, which Yield clears as it hands out the rounded position.
 */
#include "modules/framework/Scroller.h"

#include "render/MouseState.h"

#include <algorithm>
#include <cmath>

namespace
{
    double RoundHalfAway(double v)
    {
        return std::round(v);
    }
}

void VoderirModule::Scroller::SetLimits(double lowest, double highest)
{
    low = lowest;
    high = highest;
}

void VoderirModule::Scroller::Scroll(double newSpeed, Sprite)
{
    speed = newSpeed;
    active = true;
}

void VoderirModule::Scroller::SetPosition(double p)
{
    // Counting p as already yielded keeps a position set by code from being handed out when the
    // scroller rests there.
    lastYield = p;
    position = p;
    speed = 0.0;
}

void VoderirModule::Scroller::Clamp()
{
    // std::clamp needs its upper bound no lower than its lower one, hence the max: limits 0 and -5
    // give -0.02 for both.
    position = std::clamp(position, low - 0.02, std::max(low - 0.02, high + 0.02));
}

double VoderirModule::Scroller::Drag(MouseState& mouse, bool leftButton, Sprite sprite, bool scrollWheel)
{
    const Axis axis { mouse.Over(sprite), mouse.IsDraggingVertically(leftButton), scrollWheel && mouse.wy != 0.0f,
                      mouse.ddy, mouse.wy, sprite.hh, false };
    return Move(mouse, axis, leftButton);
}

double VoderirModule::Scroller::DragHorizontal(MouseState& mouse, bool leftButton, Sprite sprite)
{
    const Axis axis { mouse.Over(sprite), mouse.IsDraggingHorizontally(leftButton), mouse.wx != 0.0f,
                      mouse.ddx, mouse.wx, sprite.ww, true };
    return Move(mouse, axis, leftButton);
}

double VoderirModule::Scroller::Move(MouseState& mouse, const Axis& axis, bool leftButton)
{
    const double old = position;
    const double n = numVisibleItems;
    // A zero-sized sprite moves nothing rather than dividing by zero.
    const double itemsPerPixel = axis.size > 0.0 ? n / axis.size : 0.0;

    // A steady drag of 10 pixels per frame builds the speed up as 10, 15, 17.5, towards 20;
    // without a drag it loses a tenth per frame.
    if (axis.over && axis.dragging)
        speed = speed / 2.0 + axis.delta;
    else
        speed *= 0.9;

    if (axis.over && (mouse.justPressed != 0 || axis.wheel))
    {
        // The press belongs to the scroller.
        mouse.justPressed = 0;
        // A press or wheel turn stops a list in motion; on a resting one it sets active, without
        // which the position does not move below.
        if (active)
            speed = 0.0;
        else
            active = true;
    }

    if (active)
    {
        if (mouse.dragRelease != 0)
        {
            if (axis.over)
            {
                position += axis.delta * itemsPerPixel;
                Clamp();
            }
        }
        else if (axis.wheel)
        {
            position += axis.wheelDelta;
            Clamp();
        }
        else if (axis.over && axis.dragging)
        {
            position += axis.delta * itemsPerPixel;
            Clamp();
        }
        else
        {
            const double d = axis.singlePrecision ? double(float(speed) / float(axis.size) * float(n))
                                                  : speed * itemsPerPixel;
            const double step = axis.size > 0.0 && std::isfinite(d) ? d : 0.0;
            if (std::fabs(step) > (snap ? 0.15 : 0.05))
                position += step;
            Clamp();
            // Pulls towards the item nearest to where two more steps would lead, so a slow scroll
            // settles in its direction of travel. Position 3.4 with step 0.1 aims at 4 and becomes
            // 0.7 * 3.4 + 0.3 * 4 = 3.58.
            if (snap && std::fabs(step) < 0.167)
                position = 0.7 * position + 0.3 * RoundHalfAway(position + 2.0 * step);
        }
    }

    if (nudgeUponClick && axis.over && mouse.Click() && !mouse.IsDragging(leftButton))
    {
        // A click steps back one item and wraps: with limits 0 and 5, 3 goes to 2 and 0 goes to 5.
        // The yield is raised here because clearing active skips the resting check below.
        double p = RoundHalfAway(position) - 1.0;
        if (p < low)
            p = high;
        active = false;
        speed = 0.0;
        if (position != p)
        {
            position = p;
            lastYield = p;
            hasYield = true;
        }
    }

    // The pull above only closes in on a whole item, so the last thousandth is rounded away once
    // no button is held.
    if (active && mouse.pressed == 0 && std::fabs(position - RoundHalfAway(position)) < 0.001)
    {
        active = false;
        speed = 0.0;
        position = RoundHalfAway(position);
        if (position != lastYield)
        {
            lastYield = position;
            hasYield = true;
        }
    }

    // A non-number motion (a wheel or drag delta that was no number) would hold the position at
    // NaN for good, and every row index made from it with it: the motion is dropped instead.
    if (std::isnan(position))
        position = old;
    if (! std::isfinite(speed))
        speed = 0.0;
    moving = position != old;
    return position;
}

bool VoderirModule::Scroller::Yield(int& result)
{
    if (!hasYield)
        return false;
    hasYield = false;
    result = int(RoundHalfAway(position));
    return true;
}
