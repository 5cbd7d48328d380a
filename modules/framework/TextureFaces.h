#pragma once
// The faces that the module API's texture factories record on a new texture: buttons (plain,
// dark, light and with an icon), labels and display panels.

#include "render/Canvas2Style.h"

class SecretTexture;

namespace TextureFaces
{
    // A gradient plate (a display panel in the flat style) with the label in the knob-text grey.
    void Button (SecretTexture& t, const char* label, const Canvas2::Style& style);
    // The gradient plate always, the label in dark grey or in white.
    void DarkButton (SecretTexture& t, const char* label);
    void LightButton (SecretTexture& t, const char* label);
    // A button without label with the icon path filled into (x, y, w, h).
    void IconButton (SecretTexture& t, const char* svgPath, float x, float y, float w, float h,
                     const Canvas2::Style& style);
    void Label (SecretTexture& t, const char* text);
    void Display (SecretTexture& t, const char* caption, const Canvas2::Style& style, bool highlighted);
}
