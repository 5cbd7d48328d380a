#pragma once
// Two rows: the head of every chain on the upper row and the rest of the chain below it, except
// that a chain led by the mixer stays on the upper row. The inherited page map keeps the
// top-column pages, a map of its own the pages of its rows.

#include "ui/rack/ChainLayout.h"

class TwoRowsLayout : public ChainLayout
{
public:
    using ChainLayout::ChainLayout;

    void Measure (const RackLayoutNode& node, float& w0, float& w1, float& w2, int& row, const SlotMap& slots,
                  int rows, float scale, bool header, int depth) override;
    void Place (const Sprite& frame, const RackLayoutNode& node, const Sprite& band, float& w0, float& w1, float& w2,
                int& row, const SlotMap& slots, MainComponent& component, MouseState& mouse,
                std::vector<KeyEvent>& keys, int rows, float scale, float aspect, bool header, Texture* dimOverlay,
                float cellScale, int depth) override;

private:
    bool IsMixer (int hostId);

    PageMap rowPages;  // by host id
    uint8_t mixerSeen = 0;
};
