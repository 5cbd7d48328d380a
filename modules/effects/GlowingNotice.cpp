/*
 * Clears a texture, then writes the same text over its full area twice, as colour and as light.
 */
#include "modules/effects/GlowingNotice.h"

#include "render/Texture.h"

void WriteGlowingNotice(Texture* tex, const char* text, const Canvas2::Style& style)
{
    if (tex == nullptr)
        return;
    const Bounds whole { 0.0f, 0.0f, 1.0f, 1.0f };
    tex->Clear();
    tex->DrawText(text, whole, style.labelColor, 1, style.font);
    tex->DrawLightText(text, whole, 1.0f, 1, style.font);
}
