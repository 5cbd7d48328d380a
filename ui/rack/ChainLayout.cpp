/*
 * Walks the chain tree twice per frame: Measure adds up row widths in row heights, and Place runs
 * the module pages in their cells with widths as fractions of the band. Both recurse into child
 * chains with the same widths and row passed by reference, so each chain continues where the
 * previous one stopped. Their row changes and header steps must stay alike, or modules land
 * outside the measured width.
 */
#include "ui/rack/ChainLayout.h"

#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "modules/framework/ModuleAPI.h"

#include <algorithm>

float& ChainLayout::RowWidth (float& w0, float& w1, float& w2, int row)
{
    return row <= 0 ? w0 : row == 1 ? w1 : w2;
}

void ChainLayout::RowLight (const Sprite& frame, const Sprite& band, float row)
{
    // A fifth of a row above the row's top: row 1 of a band 100 high at 200 in a frame 600 high
    // gives 280 / 600, about 0.47.
    const float y = frame.hh > 0.0f ? ((row - 0.2f) * band.hh + band.yy) / frame.hh : 0.0f;
    AppendLight (*GetCanvas(), frame, 0.5f, y, 1.0f, 0.075f);
}

void ChainLayout::Measure (const RackLayoutNode& node, float& w0, float& w1, float& w2, int& row,
                           const SlotMap& slots, int rows, float scale, bool header, int depth)
{
    // Each chain entered, the root included, opens with a header a sixth of the scale wide.
    if (header)
        RowWidth (w0, w1, w2, row) += scale / 6.0f;
    for (int i = 0; i < node.GetNumChildren() && (depth > 0 || i < rootChildren); ++i)
    {
        const RackLayoutNode& child = *node.GetChild (i);
        if (child.GetValue() != 0)
        {
            if (const SlotInfo* info = FindSlot (slots, child.GetValue()))
                RowWidth (w0, w1, w2, row) += UnitWidth (*info, scale);
        }
        else if (child.GetNumChildren() > 0)
        {
            // With three rows, row 2 wraps to (2 + 1) % 3 = 0; with one row the result stays 0.
            // The lower bound of 1 keeps the modulo from dividing by zero.
            if (i > 1)
                row = (row + 1) % std::max (rows, 1);
            if (rows == 3 && i == 1)
                w1 = w2 = w0;
            Measure (child, w0, w1, w2, row, slots, rows, scale, header, depth + 1);
        }
    }
}

void ChainLayout::Place (const Sprite& frame, const RackLayoutNode& node, const Sprite& band, float& w0, float& w1,
                         float& w2, int& row, const SlotMap& slots, MainComponent& component, MouseState& mouse,
                         std::vector<KeyEvent>& keys, int rows, float scale, float aspect, bool header,
                         Texture* dimOverlay, float cellScale, int depth)
{
    // Only the root call draws the column, so recursion cannot repeat it.
    if (depth == 0)
        PlaceTopColumn (frame, node, band, slots, component, mouse, keys);
    if (header)
        RowWidth (w0, w1, w2, row) += AdvanceFraction (band, aspect, scale / 6.0f);

    // Local to this call: a colour or switched-off state reaches the later modules of this chain,
    // but not the chains nested in it.
    ChainLevel level;
    for (int i = 0; i < node.GetNumChildren() && (depth > 0 || i < rootChildren); ++i)
    {
        const RackLayoutNode& child = *node.GetChild (i);
        // Read before the first module is placed, so that the module itself is dimmed too.
        if (i == 0)
            level.off = IsChainSwitchedOff (child);
        if (child.GetValue() != 0)
        {
            if (const SlotInfo* info = FindSlot (slots, child.GetValue()))
                PlaceModule (pages, *info, level, band, RowWidth (w0, w1, w2, row), (float) row, scale, aspect,
                             cellScale, dimOverlay, component, mouse, keys);
        }
        else if (child.GetNumChildren() > 0)
        {
            if (i > 1)
            {
                row = (row + 1) % std::max (rows, 1);
                RowLight (frame, band, (float) row);
            }
            if (rows == 3 && i == 1)
                w1 = w2 = w0;
            Place (frame, child, band, w0, w1, w2, row, slots, component, mouse, keys, rows, scale, aspect, header,
                   dimOverlay, cellScale, depth + 1);
        }
    }
}

bool ChainLayout::PlaceTopColumn (const Sprite& frame, const RackLayoutNode& root, const Sprite& band,
                                  const SlotMap& slots, MainComponent& component, MouseState& mouse,
                                  std::vector<KeyEvent>& keys)
{
    // Index 5 lies past rootChildren, so neither walk of the tree places this chain in the rows.
    const RackLayoutNode* column = root.GetChild (5);
    if (! (band.yy > frame.ww * 0.5f) || column == nullptr || column->GetValue() != 0
        || column->GetNumChildren() == 0)
        return false;
    const Sprite top = frame.ScaledHeightTop (1.0f / 7.0f);
    for (int j = 0; j < column->GetNumChildren(); ++j)
    {
        const int hostId = column->GetChild (j)->GetValue();
        const SlotInfo* info = hostId != 0 ? FindSlot (slots, hostId) : nullptr;
        // A skipped entry still uses up its index j, which leaves its cell empty.
        if (info == nullptr)
            continue;
        // A colour set by one module does not carry on to the next here, as it does within a
        // chain.
        const CanvasColor colour = IsColourSet (info->appearance.colour) ? info->appearance.colour
                                                                          : Color (topColumnColour);
        RunModulePage (pages, *info, component, colour, MakePlainSprite (top, 0.0f, (float) j, 1.0f, 1.0f), mouse,
                       keys);
    }
    return true;
}
