/*
 * Hands out the cells of a frame one at a time, as fractions of that frame. The factories in the
 * base class all go through TakeCell, which asks the virtual CurrentCell for the rectangle and
 * then the virtual Next to step on, so a derived layout only has to supply those two and Reset.
 * Nested layouts get their own frame sprite and advance independently of the parent.
 */
#include "ui/Layout.h"

namespace UI
{
    // The cell is read before Next moves the cursor; the other way round the first cell would be
    // skipped.
    CellRect Layout::TakeCell()
    {
        const CellRect cell = CurrentCell();
        Next();
        return cell;
    }

    SplitLayout Layout::Split (float fraction, bool sideBySide)
    {
        const CellRect c = TakeCell();
        return SplitLayout (MakePlainSprite (frame, c.x, c.y, c.w, c.h), fraction, sideBySide);
    }

    // The new frame is cut with SubSprite, as in SubCell, whereas Split and Cell start from a
    // plain sprite.
    GridLayout Layout::Grid (int columns, int rows, float marginX, float marginY, bool rowMajor)
    {
        const CellRect c = TakeCell();
        return GridLayout (SubSprite (frame, c.x, c.y, c.w, c.h), columns, rows, marginX, marginY, rowMajor);
    }

    ColumnLayout Layout::Columns (int n, float marginX, float marginY)
    {
        const CellRect c = TakeCell();
        return ColumnLayout (SubSprite (frame, c.x, c.y, c.w, c.h), n, marginX, marginY);
    }

    RowLayout Layout::Rows (int n, float marginX, float marginY)
    {
        const CellRect c = TakeCell();
        return RowLayout (SubSprite (frame, c.x, c.y, c.w, c.h), n, marginX, marginY);
    }

    Layout Layout::Cell()
    {
        const CellRect c = TakeCell();
        return Layout (MakePlainSprite (frame, c.x, c.y, c.w, c.h));
    }

    Layout Layout::FitCell (float aspect)
    {
        const CellRect c = TakeCell();
        return Layout (MakePlainSprite (frame, c.x, c.y, c.w, c.h).FitAspect (aspect));
    }

    Sprite Layout::CellSprite()
    {
        const CellRect c = TakeCell();
        return MakeTexturedSprite (frame, nullptr, c.x, c.y, c.w, c.h);
    }

    Sprite Layout::SubCell()
    {
        const CellRect c = TakeCell();
        return SubSprite (frame, c.x, c.y, c.w, c.h);
    }

    SplitLayout::SplitLayout (const Sprite& frameSprite, float splitAt, bool across)
        : Layout (frameSprite), fraction (splitAt), sideBySide (across)
    {
    }

    void SplitLayout::Next()
    {
        if (sideBySide)
            ++firstIndex;
        else
            ++secondIndex;
    }

    // With fraction 0.3 side by side, the first cell is x 0, w 0.3 and the second x 0.3, w 0.7,
    // both at full height. An index above 1 still gives the second cell.
    CellRect SplitLayout::CurrentCell() const
    {
        CellRect c;
        c.x = firstIndex != 0 ? fraction : 0.0f;
        c.y = secondIndex != 0 ? fraction : 0.0f;
        if (sideBySide)
            c.w = firstIndex == 0 ? fraction : 1.0f - fraction;
        else
            c.h = secondIndex == 0 ? fraction : 1.0f - fraction;
        return c;
    }

    void SplitLayout::Reset() { firstIndex = secondIndex = 0; }

    GridLayout::GridLayout (const Sprite& frameSprite, int columnCount, int rowCount, float insetX, float insetY,
                            bool alongRows)
        : Layout (frameSprite), columns (columnCount), rows (rowCount), marginX (insetX), marginY (insetY),
          rowMajor (alongRows)
    {
    }

    // Three columns by two rows, row first, gives (0,0), (1,0), (2,0), (0,1) and so on; after the
    // last cell row becomes 2, which lies below the frame.
    void GridLayout::Next()
    {
        if (rowMajor)
        {
            if (++column >= columns)
            {
                column = 0;
                ++row;
            }
        }
        else if (++row >= rows)
        {
            row = 0;
            ++column;
        }
    }

    // Both counts must be at least 1, as they divide. With 4 columns and marginX 0.1, column 1
    // starts at 0.25 + 0.025 = 0.275 and is 0.8 / 4 = 0.2 wide.
    CellRect GridLayout::CurrentCell() const
    {
        const float n = (float) columns, m = (float) rows;
        return { (float) column / n + marginX / n, (float) row / m + marginY / m, (1.0f - 2.0f * marginX) / n,
                 (1.0f - 2.0f * marginY) / m };
    }

    void GridLayout::Reset() { column = row = 0; }

    // A grid of one row whose own Next only raises the column, so stepping past the end runs off
    // to the right instead of wrapping to a second row.
    ColumnLayout::ColumnLayout (const Sprite& frameSprite, int n, float insetX, float insetY)
        : GridLayout (frameSprite, n, 1, insetX, insetY, true)
    {
    }

    RowLayout::RowLayout (const Sprite& frameSprite, int n, float insetX, float insetY)
        : GridLayout (frameSprite, 1, n, insetX, insetY, false)
    {
    }
}
