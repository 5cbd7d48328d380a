/*
 * Draws the agreement as one sprite per character and turns pointer position and wheel into a
 * scroll offset. Each Update moves and clamps the offset, rounds it to a starting line and lets
 * DrawText walk the whole text from there, drawing only what falls inside the band. WidestLine,
 * run once at construction to size the glyphs, repeats DrawText's wrapping, so a change to the
 * rules in one needs the same change in the other. The accept button is drawn and tested only at
 * the last scroll position.
 */
#include "ui/EULAView.h"

#include "modules/framework/ModuleAPI.h"
#include "render/MouseState.h"
#include "render/Texture.h"
#include "ui/AgreementMarker.h"
#include "ui/AgreementText.h"
#include "ui/GlyphTextures.h"
#include "ui/MainComponent.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int bandLines = 30;
    constexpr int wrapColumn = 70;
    constexpr float lineStep = 0.03f;
    constexpr float thumbTravel = -77.0f;
    constexpr float linesPerNotch = 4.0f;

    bool Drawn (unsigned char code) { return code >= 32 && code <= 'z'; }

    // The columns of the longest line as the text is wrapped when drawn.
    int WidestLine (const std::string& text)
    {
        // Starts at 1 because DrawText divides by the result, and an empty text would otherwise
        // give 0.
        int widest = 1, column = 0;
        for (const char c : text)
        {
            // The break takes the place of the space and needs more than 70 glyphs on the line: a
            // word that begins after 66 glyphs and ends at 78 stays whole, then the next space
            // starts a new line.
            if (c == '\n' || (c == ' ' && column > wrapColumn))
                column = 0;
            else if (Drawn ((unsigned char) c))
                widest = std::max (widest, ++column);
        }
        return widest;
    }
}

EULAView::EULAView (ModuleAPI& parent, MainComponent& stack, std::string productName)
    : EULAView (parent, stack, std::move (productName), agreementText)
{
}

// The member text is declared before widestLine, so it is already filled when WidestLine reads it;
// swapping the two declarations would break this.
EULAView::EULAView (ModuleAPI& parent, MainComponent& stack, std::string productName, std::string shownText)
    : View (parent, 0), pages (stack), product (std::move (productName)), text (std::move (shownText)),
      widestLine (WidestLine (text))
{
    ModuleAPI& canvas = *GetCanvas();
    background = canvas.CreateTexture (1);
    if (background != nullptr)
        FillTextureBlack (*background);
    MakeGlyphTextures (canvas, glyphs);
    acceptButton = canvas.CreateButton ("I ACCEPT", nullptr);
    thumb = canvas.CreateTexture (1);
    if (thumb != nullptr)
        thumb->DrawRectangle ({ 0.0f, 0.0f, 1.0f, 1.0f }, 0.1f, 0.0f, 0.7f);
}

Texture* EULAView::GetGlyph (int code) const
{
    return code >= firstGlyph && code <= lastGlyph ? glyphs[code - firstGlyph] : nullptr;
}

bool EULAView::Update (const Sprite& window, MouseState& pointer, std::vector<KeyEvent>&)
{
    ModuleAPI& canvas = *GetCanvas();
    canvas.DrawOverlay (0.5f, -0.11f, 0.5f, 0.5f);

    if (pointer.Over (MakePlainSprite (window, 0.0f, 0.0f, 1.0f, 0.25f)))
        scroll += 1.0f;
    if (pointer.Over (MakePlainSprite (window, 0.0f, 0.75f, 1.0f, 0.25f)))
        scroll -= 1.0f;

    if (background != nullptr)
        canvas.DrawSprite (window, *background, { 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f);

    // Clamping after the edge and wheel input together makes the scroll stop at exactly endScroll,
    // which the accept button's test relies on.
    scroll = std::clamp (scroll + linesPerNotch * pointer.wy / wheelNotch, endScroll, 0.0f);

    // DrawText advances both members, so each frame must set them again. At scroll -10 the first
    // ten lines get negative numbers and are skipped.
    column = 0;
    line = (int) std::lround (scroll);
    DrawText (MakePlainSprite (window, 0.0f, 0.15f, 1.0f, 0.7f).Scaled (0.95f));

    if (thumb != nullptr)
        canvas.DrawSprite (window, *thumb, { 0.9f, scroll / thumbTravel, 0.05f, 0.05f }, 0.0f);

    if (scroll <= endScroll && acceptButton != nullptr)
    {
        const Sprite button = MakePlainSprite (window, 0.4f, 0.89f, 0.2f, 0.1f);
        canvas.DrawSprite (button, acceptButton, 0.0f, 0.0f);
        if (pointer.Over (button) && pointer.Click())
        {
            // A marker that cannot be written only means the agreement comes back next time.
            RecordAgreementAccepted (AgreementMarkerFile (product, canvas.GetHostInfo().version));
            return false;
        }
    }
    return true;
}

void EULAView::DrawText (const Sprite& band)
{
    ModuleAPI& canvas = *GetCanvas();
    // Glyphs keep their shape at any window size and are as wide as the longest wrapped line
    // allows within the band, but no wider than two and a half times the narrow face that would
    // leave two thirds of the band empty.
    const float narrow = 0.011666667f / (band.ww / band.hh);
    // In a square band 2.5 * narrow is about 0.029; a longest line of 80 columns lowers that to
    // 1/80 = 0.0125, so it just fits.
    const float glyphWidth = std::min (2.5f * narrow, 1.0f / (float) widestLine);
    canvas.SetColor (ColorGrey (0.5f));
    for (const char c : text)
    {
        const auto code = (unsigned char) c;
        if (c == '\n')
        {
            ++line;
            column = 0;
            continue;
        }
        if (! Drawn (code))
            continue;
        if (c == ' ' && column > wrapColumn)
        {
            ++line;
            column = 0;
            continue;
        }
        Texture* glyph = GetGlyph (code);
        if (line >= 0 && line < bandLines && glyph != nullptr)
            canvas.DrawSprite (MakePlainSprite (band, (float) column * glyphWidth, (float) line * lineStep, glyphWidth,
                                                1.0f / bandLines),
                               glyph, 0.0f, 0.0f);
        ++column;
    }
}
