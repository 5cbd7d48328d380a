// The text pages' glyphs, rasterised at a console cell's size: small letters are drawn as small
// letters (not as the capitals of a display face), no glyph's ink is cut at its cell's top or
// bottom, and wide letters stand as tall as narrow ones.
#include "modules/framework/TexturedFakeAPI.h"
#include "render/InstalledLookAndFeel.h"
#include "render/RasterTestSupport.h"
#include "ui/GlyphTextures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{
    constexpr int cellW = 22, cellH = 36;  // a console glyph of an 18-pixel row, 1.2 g by 1.2 h

    juce::Image Glyph (Texture* (&glyphs)[glyphTextureCount], char c)
    {
        auto& texture = static_cast<SecretTexture&> (*glyphs[c - glyphTextureFirst]);
        DrawCommandList cell = CellList (cellW, cellH);
        cell.bytes.AppendBuffer (texture.colourList.bytes);
        return Replayed (cell, cellW, cellH);
    }

    bool Inked (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getBrightness() > 0.3f; }

    int DifferingPixels (const juce::Image& a, const juce::Image& b)
    {
        int n = 0;
        for (int y = 0; y < cellH; ++y)
            for (int x = 0; x < cellW; ++x)
                n += Inked (a, x, y) != Inked (b, x, y) ? 1 : 0;
        return n;
    }
}

TEST (GlyphTextures, SmallLettersDifferFromCapitalsAndNoGlyphIsCutAtItsTopOrBottom)
{
    InstalledLookAndFeel installed;
    TexturedFakeAPI api;
    Texture* glyphs[glyphTextureCount] = {};
    MakeGlyphTextures (api, glyphs);
    for (Texture* t : glyphs)
        ASSERT_NE (t, nullptr);

    for (const auto& [small, capital] : { std::pair { 'm', 'M' }, { 'h', 'H' }, { 'e', 'E' }, { 'u', 'U' }, { 'o', '0' } })
        EXPECT_GT (DifferingPixels (Glyph (glyphs, small), Glyph (glyphs, capital)), 20) << small << " and " << capital;

    for (const char c : std::string ("HMWdlkgjyQ|"))
    {
        const juce::Image image = Glyph (glyphs, c);
        int ink = 0, edge = 0;
        for (int y = 0; y < cellH; ++y)
            for (int x = 0; x < cellW; ++x)
                if (Inked (image, x, y))
                {
                    ++ink;
                    edge += y == 0 || y == cellH - 1 ? 1 : 0;
                }
        EXPECT_GT (ink, 10) << c;
        EXPECT_EQ (edge, 0) << c << ": its ink reaches the cell's top or bottom";
    }
}

// A wide letter is narrowed to its cell, not shrunk: "M", "W", "D" and "V" as tall as "H" and
// "L", "m" and "w" as tall as "n" (the console's "tmp" and "Voderir" showed a small "m" and "V").
TEST (GlyphTextures, WideLettersStandAsTallAsNarrowOnes)
{
    InstalledLookAndFeel installed;
    TexturedFakeAPI api;
    Texture* glyphs[glyphTextureCount] = {};
    MakeGlyphTextures (api, glyphs);
    const auto inkHeight = [&] (char c) {
        const juce::Image image = Glyph (glyphs, c);
        int top = cellH, bottom = -1;
        for (int y = 0; y < cellH; ++y)
            for (int x = 0; x < cellW; ++x)
                if (Inked (image, x, y))
                    top = std::min (top, y), bottom = std::max (bottom, y);
        return bottom - top + 1;
    };
    for (const auto& [wide, narrow] : { std::pair { 'M', 'H' }, { 'W', 'H' }, { 'D', 'L' }, { 'V', 'L' }, { 'm', 'n' }, { 'w', 'n' } })
        EXPECT_NEAR (inkHeight (wide), inkHeight (narrow), 1) << wide << " beside " << narrow;
}
