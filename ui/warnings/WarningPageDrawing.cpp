/*
 * Draws a warning page from back to front: light, veil, text lines, button. Lines and button are
 * placed as fractions of the panel, and the button's sprite goes back to the caller, so the
 * clickable area is the one drawn.
 */
#include "ui/warnings/WarningPageDrawing.h"

#include "modules/framework/ModuleAPI.h"
#include "render/WarningView.h"

namespace
{
    constexpr float lightIntensity = 0.5f;
    // The tops lie one lineHeight apart, so the lines touch without overlapping and end at 0.85 of
    // the panel.
    constexpr float lineTops[] = { 0.1f, 0.35f, 0.6f };
    constexpr float lineHeight = 0.25f;
    constexpr float labelGrey = 0.8f;
}

Sprite DrawWarningPage (WarningView& page, const Sprite& frame, const MouseState& pointer, const WarningPageShape& shape)
{
    ModuleAPI& canvas = *page.GetCanvas();
    Sprite light = canvas.GetWindowSprite();
    // Taken while the sprite still covers the window, since the fields are overwritten next with
    // position, intensity and distance.
    const FloatPoint at = light.MouseRelative (pointer, true);
    light.kind = Sprite::light;
    light.xx = at.x;
    light.yy = at.y;
    light.ww = lightIntensity;
    light.hh = shape.lightDistance;
    canvas.DrawSprite (light);

    if (Texture* veil = page.GetBackgroundTexture())
        canvas.DrawSprite (MakeTexturedSprite (frame, veil, 0.0f, 0.0f, 1.0f, 1.0f));

    const Sprite panel = frame.FitAspect (shape.panelAspect);
    for (int line = 0; line < 3; ++line)
        if (Texture* text = page.GetLineTexture (line))
            canvas.DrawSprite (MakeTexturedSprite (panel, text, 0.05f, lineTops[line], shape.lineWidth, lineHeight));

    const Bounds& b = shape.button;
    Texture* button = page.GetButtonTexture();
    if (button == nullptr)
        return MakePlainSprite (panel, b);
    const Sprite placed = MakeTexturedSprite (panel, button, b.x, b.y, b.w, b.h);
    // Saved so that the label grey does not tint whatever is drawn after this page.
    const CanvasColor previous = canvas.GetColor();
    if (shape.labelButton)
        canvas.SetColor (ColorGrey (labelGrey));
    canvas.DrawSprite (placed);
    canvas.SetColor (previous);
    return placed;
}
