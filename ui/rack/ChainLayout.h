#pragma once
// The chains of the rack spread over one, three or more rows: every chain after the second starts
// on the next row (modulo the rows); with three rows every row starts after the first chain. The
// modules of the root's sixth chain sit in a column at the top once the band is pushed far down.

#include "ui/rack/Layouter.h"

class ChainLayout : public Layouter
{
public:
    using Layouter::Layouter;

    void Measure (const RackLayoutNode& node, float& w0, float& w1, float& w2, int& row, const SlotMap& slots,
                  int rows, float scale, bool header, int depth) override;
    void Place (const Sprite& frame, const RackLayoutNode& node, const Sprite& band, float& w0, float& w1, float& w2,
                int& row, const SlotMap& slots, MainComponent& component, MouseState& mouse,
                std::vector<KeyEvent>& keys, int rows, float scale, float aspect, bool header, Texture* dimOverlay,
                float cellScale, int depth) override;
    // False, drawing nothing, unless the band's top lies below half the frame's width and the
    // root's sixth child is a chain with modules.
    bool PlaceTopColumn (const Sprite& frame, const RackLayoutNode& root, const Sprite& band, const SlotMap& slots,
                         MainComponent& component, MouseState& mouse, std::vector<KeyEvent>& keys);

    static constexpr uint32_t topColumnColour = 0xff779922;

protected:
    // The light drawn where a chain moves down to another row.
    void RowLight (const Sprite& frame, const Sprite& band, float row);
    // The width of a row; rows past the third share the third's, there being three widths.
    static float& RowWidth (float& w0, float& w1, float& w2, int row);

    PageMap pages;  // by host id
};
