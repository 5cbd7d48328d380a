/*
 * Turns a pointer pressed on a pad into two values of 0..1, written to the two descriptors and
 * appended to the trail, until a release or leaving the pad ends the drag.
 */
#include "modules/framework/XYPadControl.h"

#include "modules/framework/ModulationDesc.h"
#include "render/MouseState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    float Limit01(float v)
    {
        // NaN is tested first because std::clamp would pass it through.
        return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    }
}

float XYPadControl::Update(const Sprite& pad, MouseState& mouse, ModulationDesc& xDesc, ModulationDesc& yDesc)
{
    const bool pressed = mouse.pressed != 0;
    if (!pressed)
        active = false;
    if (!mouse.Over(pad))
    {
        active = false;
        return 0.0f;
    }
    if (mouse.Click())
        trailCount = 0;
    if (pressed)
    {
        if (!active)
            trailCount = 0;
        xDesc = ModulationDesc(ModulationDesc::ZERO);
        yDesc = ModulationDesc(ModulationDesc::ZERO);
        active = true;
    }
    else if (!active)
        return 0.0f;

    if (trailCount >= kMaxTrail)
    {
        // A full trail drops its oldest point: 255 points move down one place, overlapping
        // themselves, hence memmove.
        std::memmove(trail[0], trail[1], sizeof(trail[0]) * (kMaxTrail - 1));
        trailCount = kMaxTrail - 1;
    }
    const FloatPoint p = pad.RelativePoint(float(mouse.mx + mouse.dx), float(mouse.my + mouse.dy));
    x = p.x;
    // Flipped so that up is larger: 0.25 from the top gives 0.75.
    y = 1.0f - p.y;
    trail[trailCount][0] = Limit01(x);
    trail[trailCount][1] = Limit01(y);
    ++trailCount;
    xDesc.SetValue(Limit01(x));
    yDesc.SetValue(Limit01(y));
    if (active)
        mouse.mute = 1;
    return 1.0f;
}
