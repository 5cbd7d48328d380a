/*
 * Draws the document as a grid of glyph sprites and passes the panel's input to it. Frame hands
 * over the keys first, so that the drawing shows their result, then scrolls, draws the grid, the
 * thumb and the button, and runs the generator on a click. The glyph textures are made once in the
 * constructor and looked up by character code. DrawGrid ends by picking the current node, which
 * the next frame's keys edit.
 */
#include "modules/framework/CodeModuleEditor.h"

#include "modules/framework/ModuleAPI.h"
#include "modules/framework/ModuleCodeGenerator.h"
#include "render/MouseState.h"
#include "render/Texture.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t kCursorColour = 0xFF30F0F0;
constexpr float kCellWidthPerAspect = 0.011666667f;
}

CodeModuleEditor::CodeModuleEditor(ModuleAPI& moduleApi, std::unique_ptr<TreeTextNode> root,
                                   const CodeDocument::Keys& keys)
    : api(moduleApi), document(std::move(root), keys)
{
    MakeTextures();
}

void CodeModuleEditor::MakeTextures()
{
    for (int c = kFirstGlyph; c <= kLastGlyph; ++c)
    {
        Texture* t = api.CreateTexture(1);
        glyphs[c - kFirstGlyph] = t;
        // The slot stays null, and DrawCell then leaves such cells empty.
        if (t == nullptr)
            continue;
        const char text[2] = { char(c), 0 };
        t->GetList(2).LevelRectangle(0.0f, 0.0f, 1.0f, 1.0f, 0.5f);
        DrawCommandList& colour = t->GetList(0);
        colour.ColouredRectangle(0.0f, 0.0f, 1.0f, 1.0f, 0.0f, ColorGrey(0.2f));
        colour.SetColour(ColorGrey(0.7f));
        colour.Text(text, -0.4f, -0.05f, 1.6f, 1.1f, 1, 0);
    }
    if ((background = api.CreateTexture(1)) != nullptr)
        background->GetList(0).ColouredRectangle(0.0f, 0.0f, 1.0f, 1.0f, 0.0f, Color(0xF0000000));
    if ((thumb = api.CreateTexture(1)) != nullptr)
        thumb->GetList(0).ColouredRoundedRectangle(0.0f, 0.0f, 1.0f, 1.0f, 0.1f, 0.0f, ColorGrey(0.7f));
    button = api.CreateButton("SAVE", nullptr);
}

int CodeModuleEditor::RowOffset() const
{
    // Scroll is zero or negative, so the offset moves rows up: -3.6 rounds to -4, and grid row 4
    // appears at the top.
    return int(std::lround(scroll));
}

void CodeModuleEditor::Frame(const Sprite& area, MouseState& mouse, const KeyRecords& keys)
{
    for (int i = 0; keys.keys != nullptr && i < keys.count; ++i)
        document.HandleKey(keys.keys[i]);

    api.DrawOverlay(0.5f, 0.01f, 0.5f, 0.5f);
    api.DrawSprite(area, background, 0.0f, 0.0f);

    // A NaN would pass through the clamp and stay in scroll, so wheel values that are not finite
    // are dropped.
    if (std::isfinite(mouse.wy))
        scroll = std::clamp(scroll + 4.0f * mouse.wy, kLowestScroll, 0.0f);
    DrawGrid(area.Scaled(0.95f));

    // At the lowest scroll -73 / -77 = 0.948, and with its height of 0.05 the thumb ends at 0.998,
    // just inside the area.
    api.DrawSprite(api.MakeSprite(area, Bounds { 0.7f, scroll / -77.0f, 0.05f, 0.05f }, 0.0f), thumb, 0.0f, 0.0f);
    const Sprite save = api.MakeSprite(area, Bounds { 0.3f, 0.89f, 0.2f, 0.1f }, 0.0f);
    api.DrawSprite(save, button, 0.0f, 0.0f);
    if (mouse.Over(save) && mouse.pressed == 0 && mouse.Click() && document.Root() != nullptr)
    {
        document.Layout();
        GenerateModuleCode(*document.Root());
        ++generatorRuns;
    }
}

void CodeModuleEditor::DrawCell(const Sprite& grid, int32_t column, int32_t screenRow, char c, bool atCursor,
                                bool lit)
{
    // A plain char may be signed. As unsigned, a byte such as 0xC3 is 195, above the last glyph,
    // and draws nothing.
    const unsigned char code = static_cast<unsigned char>(c);
    Texture* glyph = code >= kFirstGlyph && code <= kLastGlyph ? glyphs[code - kFirstGlyph] : nullptr;
    if (glyph == nullptr)
        return;
    const float h = grid.hh / float(kVisibleRows);
    // The width follows the height, so cells keep their shape in a wider area: with a grid 600
    // high, a row is 20 high and a cell 7 wide.
    const float w = kCellWidthPerAspect * grid.hh;
    Sprite cell(0, 0);
    cell.xx = grid.xx + float(column) * w;
    cell.yy = grid.yy + float(screenRow) * h;
    cell.ww = w;
    cell.hh = h;
    api.SetColor(atCursor ? Color(kCursorColour) : ColorGrey(0.5f));
    api.DrawSprite(cell, glyph, 0.0f, lit ? 1.0f : 0.0f);
}

void CodeModuleEditor::DrawGrid(const Sprite& grid)
{
    const int offset = RowOffset();
    const int32_t cursorColumn = document.CursorColumn();
    const int32_t cursorRow = document.CursorRow();
    // Only what fits in the area is drawn, so a large document costs no more sprites.
    const float cellWidth = kCellWidthPerAspect * grid.hh;
    // A partial column at the right edge does not count: 355 / 7 = 50.7 gives 50. A grid without
    // height gets no columns instead of a division by zero.
    const int64_t columns = cellWidth > 0.0f ? int64_t(grid.ww / cellWidth) : 0;
    const auto visible = [&](int64_t column, int64_t screenRow) {
        return column >= 0 && column < columns && screenRow >= 0 && screenRow < kVisibleRows;
    };

    bool cursorDrawn = false;
    for (const CodeDocument::Placed& p : document.Placement())
    {
        const int64_t screenRow = int64_t(p.cell.row) + offset;
        if (screenRow > kVisibleRows - 1 || screenRow < 0)
            continue;
        const std::string text = CodeDocument::GridText(*p.node);
        const bool lit = document.InCurrentNode(p.cell.row);
        // Columns grow to the right, so the first one outside the area ends the row's text.
        for (size_t i = 0; i < text.size() && visible(int64_t(p.cell.column) + int64_t(i), screenRow); ++i)
        {
            const int32_t column = p.cell.column + int32_t(i);
            const bool atCursor = column == cursorColumn && p.cell.row == cursorRow;
            cursorDrawn = cursorDrawn || atCursor;
            DrawCell(grid, column, int32_t(screenRow), text[i], atCursor, lit);
        }
    }
    const int64_t cursorScreenRow = int64_t(cursorRow) + offset;
    if (!cursorDrawn && visible(cursorColumn, cursorScreenRow))
        DrawCell(grid, cursorColumn, int32_t(cursorScreenRow), '_', true, document.InCurrentNode(cursorRow));
    // Picked after drawing, so the highlight above still belongs to the previous pick.
    document.PickCurrentNode();
}
