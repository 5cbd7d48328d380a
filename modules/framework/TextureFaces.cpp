/*
 * Records button, label and panel faces as drawing commands on a texture's colour list. Each
 * button face lays down its background first and the caption or icon after it, so the later
 * commands lie on top.
 */
#include "modules/framework/TextureFaces.h"

#include "render/DrawShapes.h"
#include "render/SecretTexture.h"

namespace
{
    void Caption (DrawCommandList& colour, const char* text, CanvasColor c, float x, float w, uint8_t font)
    {
        // IconButton relies on this to get a plain background; the list's colour is then left as
        // it was.
        if (text == nullptr)
            return;
        colour.SetColour (c);
        colour.Text (text, x, 0.0f, w, 1.0f, 1, font);
    }

    void PlateButton (SecretTexture& t, const char* label, CanvasColor textColour)
    {
        DrawButtonPlateShape (t.colourList, 0.02f, 0.46f);
        Caption (t.colourList, label, textColour, 0.0f, 1.0f, 1);
    }
}

namespace TextureFaces
{
    void Button (SecretTexture& t, const char* label, const Canvas2::Style& style)
    {
        if (style.flat)
            t.DrawDisplayPanel (style, false);
        else
            DrawButtonPlateShape (t.colourList, 0.01f, 0.48f);
        // Starting at 0.05 with width 0.9, the label ends at 0.95, which leaves equal margins.
        Caption (t.colourList, label, ColorGrey (style.knobTextColor), 0.05f, 0.9f, 1);
    }

    void DarkButton (SecretTexture& t, const char* label) { PlateButton (t, label, Color (0xff333333)); }
    void LightButton (SecretTexture& t, const char* label) { PlateButton (t, label, ColorGrey (1.0f)); }

    void IconButton (SecretTexture& t, const char* svgPath, float x, float y, float w, float h,
                     const Canvas2::Style& style)
    {
        Button (t, nullptr, style);
        // The colour must be set before the path, because the null label made Button set none for
        // a caption.
        t.colourList.SetColour (ColorGrey (style.flat ? 0.4f : style.knobTextColor));
        t.colourList.SvgPath (svgPath, x, y, w, h);
    }

    void Label (SecretTexture& t, const char* text) { DrawDisplayPanelShape (t.colourList, text, 1, 1); }

    void Display (SecretTexture& t, const char* caption, const Canvas2::Style& style, bool highlighted)
    {
        // Clears first, so a repeated call replaces the old face instead of adding to it.
        t.Clear();
        t.DrawDisplayPanel (style, highlighted);
        Caption (t.colourList, caption, ColorGrey (style.knobTextColor), 0.05f, 0.9f, 0);
    }
}
