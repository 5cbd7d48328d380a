#include "ui/GlyphTextures.h"

#include "modules/framework/ModuleAPI.h"
#include "render/Texture.h"

void FillTextureBlack (Texture& texture) { texture.DrawRectangle ({ 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f, 0.0f, 0.0f); }

void MakeGlyphTextures (ModuleAPI& canvas, Texture* (&out)[glyphTextureCount])
{
    for (int code = glyphTextureFirst; code <= glyphTextureLast; ++code)
    {
        Texture* glyph = canvas.CreateTexture (1);
        out[code - glyphTextureFirst] = glyph;
        if (glyph == nullptr)
            continue;
        FillTextureBlack (*glyph);
        const char character[2] = { (char) code, 0 };
        // The default face, not the display face 0: that one has capitals only, so a log's small
        // letters came out as capitals and look-alikes ("HOVE" for "home").
        glyph->DrawText (character, { -0.4f, -0.05f, 1.6f, 1.1f }, 0.9f, 1, glyphFont);
    }
}
