#pragma once
// The log console: the tail of the system log in the text pages' fixed-width font, newest line at
// the bottom. While it is open, lines logged without the force flag reach the log too. Any click
// closes it.

#include "ui/GlyphTextures.h"
#include "ui/View.h"

class Texture;

class ConsoleView : public View
{
public:
    static constexpr int bufferCapacity = 9999;

    ConsoleView (ModuleAPI& parent, int rows);
    ~ConsoleView() override;

    bool Update (const Sprite& window, MouseState& pointer, std::vector<KeyEvent>& keys) override;

    int GetRows() const { return rows; }
    int GetBufferedLength() const { return length; }
    Texture* GetGlyph (int code) const;

private:
    void TakeLogCharacters();
    // Draws the lines bottom-up and answers where the topmost drawn line starts.
    int DrawText (const Sprite& window);
    void DrawLine (const Sprite& window, int begin, int end, int row);

    Texture* background = nullptr;
    Texture* glyphs[glyphTextureCount] = {};
    const int rows;
    char buffer[bufferCapacity] = {};
    int length = 0;
    int frameCount = 0;
};
