#pragma once
// The first-run agreement: a base page that shows the agreement text glyph by glyph, scrolls with
// the pointer resting near the top or bottom edge or with the wheel, and offers "I ACCEPT" only
// once the end is reached. Accepting records the marker and closes the page; Escape closes it
// without a record, so the agreement comes back.

#include "ui/GlyphTextures.h"
#include "ui/View.h"

#include <string>

class MainComponent;
class Texture;

class EULAView : public View
{
public:
    static constexpr float endScroll = -63.0f;
    // The wheel movement JUCE reports for one notch on this system; a notch scrolls four lines.
    static constexpr float wheelNotch = 50.0f / 256.0f;
    static constexpr int firstGlyph = glyphTextureFirst;
    static constexpr int lastGlyph = glyphTextureLast;

    EULAView (ModuleAPI& parent, MainComponent& pages, std::string productName);
    // The same page over another text.
    EULAView (ModuleAPI& parent, MainComponent& pages, std::string productName, std::string shownText);

    bool Update (const Sprite& window, MouseState& pointer, std::vector<KeyEvent>& keys) override;

    float GetScroll() const { return scroll; }
    // The glyph texture of a character code, null outside 32..126.
    Texture* GetGlyph (int code) const;

private:
    void DrawText (const Sprite& band);

    MainComponent& pages;
    std::string product;
    Texture* background = nullptr;
    Texture* glyphs[glyphTextureCount] = {};
    Texture* acceptButton = nullptr;
    Texture* thumb = nullptr;
    std::string text;
    int widestLine = 1; // columns of the longest wrapped line
    int column = 0;
    int line = 0;
    float scroll = 0.0f;
};
