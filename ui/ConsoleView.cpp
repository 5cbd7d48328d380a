#include "ui/ConsoleView.h"

#include "modules/framework/ModuleAPI.h"
#include "render/MouseState.h"
#include "render/Texture.h"

#include <algorithm>
#include <cstring>

ConsoleView::ConsoleView (ModuleAPI& parent, int rowCount) : View (parent, 1), rows (std::max (1, rowCount))
{
    ModuleAPI& canvas = *GetCanvas();
    canvas.SetVerbose (true);
    background = canvas.CreateTexture (1);
    if (background != nullptr)
        FillTextureBlack (*background);
    MakeGlyphTextures (canvas, glyphs);
}

ConsoleView::~ConsoleView()
{
    if (ModuleAPI* canvas = GetCanvas())
        canvas->SetVerbose (false);
}

Texture* ConsoleView::GetGlyph (int code) const
{
    return code >= glyphTextureFirst && code <= glyphTextureLast ? glyphs[code - glyphTextureFirst] : nullptr;
}

void ConsoleView::TakeLogCharacters()
{
    ModuleAPI& canvas = *GetCanvas();
    char c = 0;
    while (length < bufferCapacity && canvas.ReadLog (&c))
        buffer[length++] = c;
}

void ConsoleView::DrawLine (const Sprite& window, int begin, int end, int row)
{
    ModuleAPI& canvas = *GetCanvas();
    const float aspect = window.hh > 0.0f ? window.ww / window.hh : 1.0f;
    const float rowHeight = 1.0f / (float) rows;
    const float glyphWidth = 0.4f * rowHeight / aspect;
    // Long lines run off the right edge; there is no wrapping.
    const int visibleColumns = (int) (1.0f / glyphWidth) + 1;
    for (int i = begin; i < end && i - begin < visibleColumns; ++i)
    {
        const auto code = (unsigned char) buffer[i];
        if (code < 32 || code > 'z')
            continue;  // the column still advances
        // Each glyph fills its own cell and no more: a glyph's black background over its
        // neighbours' (1.2 cells each way) cut their right sides and their tops.
        if (Texture* glyph = GetGlyph (code))
            canvas.DrawSprite (MakeTexturedSprite (window, glyph, (float) (i - begin) * glyphWidth, (float) row * rowHeight,
                                                   glyphWidth, rowHeight));
    }
}

int ConsoleView::DrawText (const Sprite& window)
{
    SetColor (ColorGrey (0.5f));
    int end = length;
    int top = 0;
    for (int row = rows - 1; row >= 0; --row)
    {
        int begin = end;
        while (begin > 0 && buffer[begin - 1] != '\n')
            --begin;
        DrawLine (window, begin, end, row);
        top = begin;
        if (begin == 0)
            break;
        end = begin - 1;  // the line feed before this line
    }
    return top;
}

bool ConsoleView::Update (const Sprite& window, MouseState& pointer, std::vector<KeyEvent>&)
{
    TakeLogCharacters();
    ModuleAPI& canvas = *GetCanvas();
    if (background != nullptr)
        canvas.DrawSprite (MakeTexturedSprite (window, background, 0.0f, 0.0f, 1.0f, 1.0f));

    int top = DrawText (window);
    // A single line filling the whole buffer would keep it full for ever and the log unread:
    // its older half goes so the newest text keeps arriving.
    if (top == 0 && length == bufferCapacity)
        top = bufferCapacity / 2;
    if (top > 0)
    {
        std::memmove (buffer, buffer + top, (size_t) (length - top));
        length -= top;
    }
    ++frameCount;
    return ! pointer.Click();
}
