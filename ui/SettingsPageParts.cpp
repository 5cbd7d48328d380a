/*
 * Draws the pieces the settings pages share onto whatever canvas the caller passes and keeps no
 * state between calls. A veil is made once and held by the page; lights and buttons are sprites
 * added anew for each frame.
 */
#include "ui/SettingsPageParts.h"

#include "modules/framework/ModuleAPI.h"
#include "render/MouseState.h"
#include "render/Texture.h"

namespace
{
    constexpr uint32_t settingsVeil = 0xd0000000;
}

Texture* MakeSettingsVeil (ModuleAPI& canvas)
{
    Texture* veil = canvas.CreateTexture (1);
    if (veil != nullptr)
        veil->GetList (0).ColouredRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.0f, Color (settingsVeil));
    return veil;
}

void DrawWindowLight (ModuleAPI& canvas, float x, float y, float intensity, float distance)
{
    // Starts from a copy of the window's sprite; for a light, ww and hh carry intensity and
    // distance instead of a size.
    Sprite light = canvas.GetWindowSprite();
    light.kind = Sprite::light;
    light.xx = x;
    light.yy = y;
    light.ww = intensity;
    light.hh = distance;
    canvas.DrawSprite (light);
}

void DrawPointerLight (ModuleAPI& canvas, const MouseState& pointer, float intensity, float distance)
{
    const FloatPoint at = canvas.GetWindowSprite().MouseRelative (pointer, false);
    DrawWindowLight (canvas, at.x, at.y, intensity, distance);
}

Sprite DrawSettingsButton (ModuleAPI& canvas, const Sprite& window, Texture* texture, const Bounds& bounds)
{
    // Placed even without a texture, so the caller can still test clicks against the returned
    // sprite.
    const Sprite placed = MakeTexturedSprite (window, texture, bounds.x, bounds.y, bounds.w, bounds.h);
    if (texture != nullptr)
        canvas.DrawSprite (placed);
    return placed;
}

bool ClickedOn (const MouseState& pointer, const Sprite& sprite)
{
    return pointer.Click() && pointer.Over (sprite);
}
