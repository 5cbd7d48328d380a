// The cell cursors: the cells each cursor hands out and how the factories move their parent.
#include "ui/Layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    void ExpectCells (UI::Layout& cursor, const std::vector<UI::CellRect>& expected)
    {
        for (size_t i = 0; i < expected.size(); ++i)
        {
            SCOPED_TRACE (i);
            const UI::CellRect c = cursor.CurrentCell();
            EXPECT_NEAR (c.x, expected[i].x, 1e-6f);
            EXPECT_NEAR (c.y, expected[i].y, 1e-6f);
            EXPECT_NEAR (c.w, expected[i].w, 1e-6f);
            EXPECT_NEAR (c.h, expected[i].h, 1e-6f);
            cursor.Next();
        }
    }

    const Sprite frame = MakePlainSprite (Sprite (800, 600), 0.0f, 0.0f, 1.0f, 1.0f);
}

TEST (Layout, CursorsHandOutTheirCellsInOrder)
{
    UI::GridLayout grid (frame, 3, 2, 0.0f, 0.0f, true);
    ExpectCells (grid, { { 0, 0, 1 / 3.f, 0.5f }, { 1 / 3.f, 0, 1 / 3.f, 0.5f }, { 2 / 3.f, 0, 1 / 3.f, 0.5f },
                         { 0, 0.5f, 1 / 3.f, 0.5f } });

    UI::GridLayout columnFirst (frame, 2, 2, 0.0f, 0.0f, false);
    ExpectCells (columnFirst, { { 0, 0, 0.5f, 0.5f }, { 0, 0.5f, 0.5f, 0.5f }, { 0.5f, 0, 0.5f, 0.5f } });

    UI::GridLayout margins (frame, 4, 1, 0.1f, 0.0f, true);
    ExpectCells (margins, { { 0.025f, 0, 0.2f, 1 } });

    UI::SplitLayout below (frame, 0.9f, false);
    ExpectCells (below, { { 0, 0, 1, 0.9f }, { 0, 0.9f, 1, 0.1f }, { 0, 0.9f, 1, 0.1f } });
    below.Reset();
    ExpectCells (below, { { 0, 0, 1, 0.9f } });

    UI::SplitLayout beside (frame, 0.25f, true);
    ExpectCells (beside, { { 0, 0, 0.25f, 1 }, { 0.25f, 0, 0.75f, 1 } });

    // Column and row cursors never wrap: later cells lie beyond the frame.
    UI::ColumnLayout columns (frame, 2, 0.0f, 0.0f);
    ExpectCells (columns, { { 0, 0, 0.5f, 1 }, { 0.5f, 0, 0.5f, 1 }, { 1, 0, 0.5f, 1 } });
    UI::RowLayout rows (frame, 4, 0.0f, 0.0f);
    ExpectCells (rows, { { 0, 0, 1, 0.25f }, { 0, 0.25f, 1, 0.25f }, { 0, 0.5f, 1, 0.25f }, { 0, 0.75f, 1, 0.25f },
                         { 0, 1, 1, 0.25f } });

    UI::Layout whole (frame);
    ExpectCells (whole, { { 0, 0, 1, 1 }, { 0, 0, 1, 1 } });
}

TEST (Layout, EveryFactoryBuildsOnTheCurrentCellAndAdvancesTheParentOnce)
{
    Sprite tinted = frame;
    tinted.color = Color (0xff336699);
    UI::GridLayout grid (tinted, 2, 2, 0.0f, 0.0f, true);

    UI::SplitLayout split = grid.Split (0.5f, true);     // cell 0: x 0..400, y 0..300
    EXPECT_FLOAT_EQ (split.GetFrame().xx, 0.0f);
    EXPECT_FLOAT_EQ (split.GetFrame().ww, 400.0f);
    EXPECT_EQ (split.GetFrame().color, CanvasColor());  // a new plain sprite

    UI::GridLayout inner = grid.Grid (2, 1, 0.0f, 0.0f, true);  // cell 1
    EXPECT_FLOAT_EQ (inner.GetFrame().xx, 400.0f);
    EXPECT_EQ (inner.GetFrame().color, tinted.color);  // cut from the parent

    const Sprite sub = grid.SubCell();  // cell 2
    EXPECT_FLOAT_EQ (sub.yy, 300.0f);
    EXPECT_EQ (sub.texture, nullptr);
    EXPECT_EQ (sub.color, tinted.color);

    const Sprite cell = grid.CellSprite();  // cell 3
    EXPECT_FLOAT_EQ (cell.xx, 400.0f);
    EXPECT_FLOAT_EQ (cell.yy, 300.0f);
    EXPECT_EQ (cell.kind, Sprite::quad);

    // Taking the sub-cursor moved the parent once, whatever the sub-cursor does later.
    UI::GridLayout again (frame, 2, 1, 0.0f, 0.0f, true);
    UI::Layout fitted = again.FitCell (1.0f);  // 400 x 600 cell: a 400 x 400 square centred
    EXPECT_FLOAT_EQ (fitted.GetFrame().ww, 400.0f);
    EXPECT_FLOAT_EQ (fitted.GetFrame().yy, 100.0f);
    fitted.Next();
    fitted.Next();
    UI::Layout kept = again.FitCell (0.0f);
    EXPECT_FLOAT_EQ (kept.GetFrame().xx, 400.0f);
    EXPECT_FLOAT_EQ (kept.GetFrame().hh, 600.0f);

    // The base cursor never moves: every factory works on the whole frame.
    UI::Layout whole (frame);
    EXPECT_FLOAT_EQ (whole.Columns (2, 0.0f, 0.0f).GetFrame().ww, 800.0f);
    EXPECT_FLOAT_EQ (whole.Rows (2, 0.0f, 0.0f).GetFrame().hh, 600.0f);
    EXPECT_FLOAT_EQ (whole.Cell().GetFrame().ww, 800.0f);
}
