/*
 * Splits each chain of the rack tree over an upper and a lower row. Measure adds up the widths and
 * Place puts the modules down, both by the same recursive walk, so a change to the row choice in
 * one must be made in the other or the widths no longer fit. The member mixerSeen carries over
 * into nested chains and is reset after each.
 */
#include "ui/rack/TwoRowsLayout.h"

#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "modules/framework/ModuleAPI.h"

bool TwoRowsLayout::IsMixer (int hostId)
{
    const SlotInfo* info = GetCanvas()->FindSlotInfo (hostId);
    // A slot without info counts as no mixer.
    return info != nullptr && info->name == "Mixer";
}

void TwoRowsLayout::Measure (const RackLayoutNode& node, float& w0, float& w1, float& w2, int& row, const SlotMap& slots,
                             int rows, float scale, bool header, int depth)
{
    bool upper = true;
    for (int i = 0; i < node.GetNumChildren() && (depth > 0 || i < rootChildren); ++i)
    {
        const RackLayoutNode& child = *node.GetChild (i);
        if (child.GetValue() != 0)
        {
            const SlotInfo* info = FindSlot (slots, child.GetValue());
            if (info == nullptr)
                continue;
            (upper ? w0 : w1) += UnitWidth (*info, scale);
            // The first module goes to the upper row and the rest to the lower: A, B, C gives A
            // above, B and C below. A leading mixer keeps the row from switching, so Mixer, A, B
            // all stay above until a nested chain resets mixerSeen.
            if (mixerSeen == 0)
            {
                if (IsMixer (child.GetValue()))
                    mixerSeen = 1;
                else
                    upper = false;
            }
        }
        else if (child.GetNumChildren() > 0)
        {
            Measure (child, w0, w1, w2, row, slots, rows, scale, header, depth + 1);
            mixerSeen = 0;
        }
    }
    // Added once per call, nested chains included: at scale 0.6 a root with two nested chains adds
    // 3 * 0.1 = 0.3.
    if (header)
        w1 += scale / 6.0f;
}

void TwoRowsLayout::Place (const Sprite& frame, const RackLayoutNode& node, const Sprite& band, float& w0,
                           float& w1, float& w2, int& row, const SlotMap& slots, MainComponent& component,
                           MouseState& mouse, std::vector<KeyEvent>& keys, int rows, float scale, float aspect,
                           bool header, Texture* dimOverlay, float cellScale, int depth)
{
    if (depth == 0)
        PlaceTopColumn (frame, node, band, slots, component, mouse, keys);
    RowLight (frame, band, 0.0f);

    bool upper = true;
    ChainLevel level;
    for (int i = 0; i < node.GetNumChildren() && (depth > 0 || i < rootChildren); ++i)
    {
        const RackLayoutNode& child = *node.GetChild (i);
        // The first child decides for the whole level; a nested chain starts with its own
        // ChainLevel.
        if (i == 0)
            level.off = IsChainSwitchedOff (child);
        if (child.GetValue() != 0)
        {
            const SlotInfo* info = FindSlot (slots, child.GetValue());
            if (info == nullptr)
                continue;
            // The conditional yields the running width itself, not a copy, so the chosen row's
            // width can be advanced.
            PlaceModule (rowPages, *info, level, band, upper ? w0 : w1, upper ? 0.0f : 1.0f, scale, aspect, cellScale,
                         dimOverlay, component, mouse, keys);
            if (mixerSeen == 0)
            {
                if (IsMixer (child.GetValue()))
                    mixerSeen = 1;
                else
                {
                    RowLight (frame, band, 0.0f);
                    upper = false;
                }
            }
        }
        else if (child.GetNumChildren() > 0)
        {
            if (i >= 2)
                RowLight (frame, band, 0.0f);
            Place (frame, child, band, w0, w1, w2, row, slots, component, mouse, keys, rows, scale, aspect, header,
                   dimOverlay, cellScale, depth + 1);
            mixerSeen = 0;
        }
    }
    if (header)
        w1 += AdvanceFraction (band, aspect, scale / 6.0f);
}
