#pragma once
// The fixed-width font of the text pages: one lit texture per printable character (32 to 126),
// grey 0.9 on black.

class ModuleAPI;
class Texture;

constexpr int glyphTextureFirst = 32;
constexpr int glyphTextureLast = 126;
constexpr int glyphTextureCount = glyphTextureLast - glyphTextureFirst + 1;
constexpr int glyphFont = 255;  // the look-and-feel's default face, which has small letters

// Fills out[code - glyphTextureFirst]; an entry stays null when the texture pool is spent.
void MakeGlyphTextures (ModuleAPI& canvas, Texture* (&out)[glyphTextureCount]);
// Blackens a texture, as the glyphs' and the text pages' backgrounds are.
void FillTextureBlack (Texture& texture);
