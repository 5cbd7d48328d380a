// The knob, slider and switch of module panels. They run on the render thread every frame for every
// visible parameter, so they allocate nothing.

#include "modules/framework/GlobalFPS.h"
#include "modules/framework/ModulationDesc.h"
#include "modules/framework/ModuleAPI.h"
#include "render/MouseState.h"

#include <algorithm>
#include <cmath>

namespace
{
    // One of these per widget operation and thread, shared by every widget of that operation: only
    // one widget can be under the pointer at a time.
    struct DragState
    {
        double dragStart = 0.0;
        double wheel = 0.0;
        int hold = 0;
        bool modulating = false;
        bool lastPressed = false;
    };

    thread_local DragState knobState, steppedKnobState, sliderState, switchState;

    constexpr int kHoldFrames = 30;
    constexpr float kDefaultDpi = 80.0f;

    // About one second of holding turns a cable into a plain value.
    int LongHoldLimit()
    {
        return std::max(2, int(globalFPS.load(std::memory_order_relaxed)));
    }

    double PixelsPerCm(ModuleAPI& api)
    {
        float dpi = kDefaultDpi;
        api.GetWindowSize(dpi);
        if (!(dpi > 0.0f) || !std::isfinite(dpi))
            dpi = kDefaultDpi;
        return double(dpi) / 2.54;
    }

    // Ten centimetres of drag to the right or upwards cover the whole range.
    double DraggedValue(double start, const MouseState& mouse, double pixelsPerCm)
    {
        return start + (mouse.dx / pixelsPerCm) / 10.0 - (mouse.dy / pixelsPerCm) / 10.0;
    }

    void SetLimited(ModulationDesc& mod, double v)
    {
        mod.SetValue(std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 1.0));
    }

    // Holding still: every 30 frames the widget enters the modulating state. True on that frame.
    bool CountHold(DragState& state, const MouseState& mouse, const ModulationDesc& mod)
    {
        if (mouse.pressed == 0 || mouse.IsDragging(true))
        {
            state.hold = 0;
            return false;
        }
        if (++state.hold < kHoldFrames)
            return false;
        state.hold = 0;
        state.modulating = true;
        state.dragStart = mod.scale;
        return true;
    }

    // Only the left button's press: a right drag that starts on a widget still scrolls the rack.
    void TakePress(DragState& state, MouseState& mouse, double start)
    {
        if (mouse.justPressed == 0 || mouse.rightDown != 0)
            return;
        mouse.justPressed = 0;
        state.dragStart = start;
    }

    bool HeldLong(const MouseState& mouse)
    {
        return mouse.timeHeld == LongHoldLimit();
    }

    bool DraggingNow(const MouseState& mouse)
    {
        return mouse.IsDragging(true) && mouse.dragRelease == 0;
    }
}

bool ModuleAPI::Knob(const Sprite& parent, int parameterIndex, ModulationDesc& mod, MouseState& mouse)
{
    if (mouse.mute != 0)
        return false;
    DragState& state = knobState;
    if (!mouse.Over(parent))
    {
        state.modulating = false;
        return false;
    }
    const double pixelsPerCm = PixelsPerCm(*this);
    SetFocusParameter(parameterIndex);
    bool changed = CountHold(state, mouse, mod);
    TakePress(state, mouse, mod.scale);
    if (mouse.Click() && mod.kind != ModulationDesc::ZERO)
    {
        SetFocusParameter(parameterIndex);
        mouse.mute = 1;
    }
    if (HeldLong(mouse))
        Disconnect(GetHost(), parameterIndex, 0);
    else if (DraggingNow(mouse))
    {
        SetLimited(mod, DraggedValue(state.dragStart, mouse, pixelsPerCm));
        changed = true;
    }
    if (changed)
        SetFocusParameter(parameterIndex);
    return changed;
}

bool ModuleAPI::Knob(const Sprite& parent, int numSteps, float& value, bool, MouseState& mouse)
{
    if (mouse.mute != 0 || numSteps < 2 || !mouse.Over(parent))
        return false;
    DragState& state = steppedKnobState;
    const double pixelsPerCm = PixelsPerCm(*this);
    const float steps = float(numSteps - 1);
    bool changed = false;
    TakePress(state, mouse, value);
    if (mouse.Click())
    {
        value += 1.0f / steps;
        if (value > 1.0f + 0.5f / steps)
            value = 0.0f;
        else if (value > 1.0f)
            value = 1.0f;
        changed = true;
    }
    if (mouse.wy != 0.0f)
    {
        if (mouse.lastwy == 0.0f)
            state.wheel = value;
        state.wheel += mouse.wy;
        value = float(std::clamp(state.wheel, 0.0, 1.0));
        changed = true;
    }
    if (mouse.IsDragging(true))
    {
        const double v = std::round(steps * DraggedValue(state.dragStart, mouse, pixelsPerCm));
        value = float(std::clamp(v / steps, 0.0, 1.0));
        changed = true;
    }
    return changed;
}

bool ModuleAPI::Slider(const Sprite& slide, const Sprite&, int parameterIndex, ModulationDesc& mod, MouseState& mouse)
{
    if (mouse.mute != 0)
        return false;
    DragState& state = sliderState;
    if (!mouse.Over(slide.ScaledHeight(1.35f)))
    {
        state.modulating = false;
        return false;
    }
    SetFocusParameter(parameterIndex);
    TakePress(state, mouse, mod.scale);
    if (mouse.Click())
        SetLimited(mod, 1.0 - slide.RelativeY(float(mouse.my)));
    if (HeldLong(mouse))
    {
        Disconnect(GetHost(), parameterIndex, 0);
        return false;
    }
    if (!DraggingNow(mouse))
        return false;
    SetLimited(mod, 1.0 - slide.RelativeY(float(mouse.my + mouse.dy)));
    return true;
}

bool ModuleAPI::Switch(const Sprite& parent, int parameterIndex, ModulationDesc& mod, MouseState& mouse)
{
    if (mouse.mute != 0)
        return false;
    DragState& state = switchState;
    if (!mouse.Over(parent))
    {
        // Leaving the switch redraws it once in its released look.
        state.modulating = false;
        const bool wasPressed = state.lastPressed;
        state.lastPressed = false;
        return wasPressed;
    }
    const bool down = mouse.pressed != 0;
    if (CountHold(state, mouse, mod))
        SetFocusParameter(parameterIndex);
    TakePress(state, mouse, mod.scale);
    bool changed = false;
    if (mouse.Click())
    {
        SetLimited(mod, mod.scale > 0.5f ? 0.0 : 1.0);
        SetFocusParameter(parameterIndex);
        changed = true;
    }
    if (HeldLong(mouse))
        Disconnect(GetHost(), parameterIndex, 0);
    else if (DraggingNow(mouse))
    {
        SetFocusParameter(parameterIndex);
        state.lastPressed = down;
        return true;
    }
    changed = changed || down != state.lastPressed;
    state.lastPressed = down;
    return changed;
}
