#pragma once
// Cell cursors: a frame sprite divided into cells that are handed out one after another, so that
// drawing code places widgets without computing coordinates. Every factory builds its result on
// the parent's current cell and then moves the parent on to its next cell.

#include "render/Sprite.h"

namespace UI
{
    // A cell as fractions of the cursor's frame.
    struct CellRect
    {
        float x = 0.0f;
        float y = 0.0f;
        float w = 1.0f;
        float h = 1.0f;
    };

    class SplitLayout;
    class GridLayout;
    class ColumnLayout;
    class RowLayout;

    // The whole frame as its one cell; it never moves.
    class Layout
    {
    public:
        explicit Layout (const Sprite& frameSprite) : frame (frameSprite) {}
        virtual ~Layout() = default;
        virtual void Next() {}
        virtual CellRect CurrentCell() const { return {}; }
        virtual void Reset() {}

        SplitLayout Split (float fraction, bool sideBySide);
        GridLayout Grid (int columns, int rows, float marginX, float marginY, bool rowMajor);
        ColumnLayout Columns (int n, float marginX, float marginY);
        RowLayout Rows (int n, float marginX, float marginY);
        Layout Cell();
        // The largest rectangle of that width-to-height ratio centred in the cell; 0 keeps the cell.
        Layout FitCell (float aspect);
        // The cell as a new untextured sprite.
        Sprite CellSprite();
        // The cell cut from the frame: kind and colour kept, texture cleared.
        Sprite SubCell();

        const Sprite& GetFrame() const { return frame; }

    protected:
        Sprite frame;

    private:
        CellRect TakeCell();
    };

    // Two cells: left and right (side by side) or top and bottom; later calls repeat the second.
    class SplitLayout : public Layout
    {
    public:
        SplitLayout (const Sprite& frameSprite, float fraction, bool sideBySide);
        void Next() override;
        CellRect CurrentCell() const override;
        void Reset() override;

    private:
        float fraction;
        bool sideBySide;
        int firstIndex = 0;
        int secondIndex = 0;
    };

    // Equal cells, each inset by its margins (fractions of the cell), walked along a row first or
    // down a column first. Nothing stops the cursor after the last cell.
    class GridLayout : public Layout
    {
    public:
        GridLayout (const Sprite& frameSprite, int columns, int rows, float marginX, float marginY, bool rowMajor);
        void Next() override;
        CellRect CurrentCell() const override;
        void Reset() override;

    protected:
        int columns;
        int rows;
        int column = 0;
        int row = 0;
        float marginX;
        float marginY;
        bool rowMajor;
    };

    class ColumnLayout : public GridLayout
    {
    public:
        ColumnLayout (const Sprite& frameSprite, int n, float marginX, float marginY);
        void Next() override { ++column; }
    };

    class RowLayout : public GridLayout
    {
    public:
        RowLayout (const Sprite& frameSprite, int n, float marginX, float marginY);
        void Next() override { ++row; }
    };
}
