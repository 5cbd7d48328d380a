#pragma once
// Base of the chain layouts: a page that is never stacked. Its canvas collects what the module
// pages it runs draw and register, so the rack view copies one list per frame.

#include "ui/View.h"

#include <map>
#include <memory>
#include <vector>

class MainComponent;
class RackLayoutNode;
class Texture;
struct SlotInfo;

// Pages are released through their own Release, as the page stack does.
struct ReleaseView
{
    void operator() (View* view) const { view->Release(); }
};
using OwnedView = std::unique_ptr<View, ReleaseView>;
using PageMap = std::map<int, OwnedView>;

// Filled rack slots by host id.
using SlotMap = std::map<int, SlotInfo*>;

// Appends a light record (four light values in place of the geometry) over the frame.
void AppendLight (ModuleAPI& canvas, const Sprite& frame, float a, float b, float c, float d);
// Copies the sprites, then the widgets, that one canvas holds into another, in order.
void CopyCanvasOutput (ModuleAPI& from, ModuleAPI& into);
// A slot colour counts once any of red, green and blue is set, whatever its alpha.
bool IsColourSet (CanvasColor colour);

class Layouter : public View
{
public:
    explicit Layouter (ModuleAPI& rackCanvas);

    bool BlocksPointer() const override;
    bool Update (const Sprite& window, MouseState& pointer, std::vector<KeyEvent>& keys) override;

    // Adds each row's width in units of the row height.
    virtual void Measure (const RackLayoutNode& node, float& w0, float& w1, float& w2, int& row, const SlotMap& slots,
                          int rows, float scale, bool header, int depth) = 0;
    // Runs the module pages in their cells; row widths are fractions of the band width here.
    virtual void Place (const Sprite& frame, const RackLayoutNode& node, const Sprite& band, float& w0, float& w1,
                        float& w2, int& row, const SlotMap& slots, MainComponent& component, MouseState& mouse,
                        std::vector<KeyEvent>& keys, int rows, float scale, float aspect, bool header,
                        Texture* dimOverlay, float cellScale, int depth) = 0;

protected:
    // Only children 0 to 4 of the root are chains of the rack.
    static constexpr int rootChildren = 5;

    static SlotInfo* FindSlot (const SlotMap& slots, int hostId);
    // A module's width in row heights.
    static float UnitWidth (const SlotInfo& info, float scale);
    // Whether the first child of a chain is a "Chain" module whose switch is off.
    bool IsChainSwitchedOff (const RackLayoutNode& firstChild);
    // The page of the module (made on first use; none when the factory has none) run in the cell
    // and its output copied into this canvas. False when there is no page.
    bool RunModulePage (PageMap& pages, const SlotInfo& info, MainComponent& component, CanvasColor colour,
                        const Sprite& cell, MouseState& mouse, std::vector<KeyEvent>& keys);
    // A module of a chain level in its row: it takes on a set slot colour for itself and the
    // modules after it, runs its page in the cell (scaled about its centre), is dimmed when the
    // chain is off, and moves the row's width on.
    struct ChainLevel
    {
        CanvasColor colour = Color (0xff000000);
        bool off = false;
    };
    void PlaceModule (PageMap& pages, const SlotInfo& info, ChainLevel& level, const Sprite& band, float& width,
                      float row, float scale, float aspect, float cellScale, Texture* dimOverlay,
                      MainComponent& component, MouseState& mouse, std::vector<KeyEvent>& keys);
    // The cell width of a unit width u in a band, and how far it moves the row on.
    static float CellFraction (const Sprite& band, float aspect, float u);
    static float AdvanceFraction (const Sprite& band, float aspect, float u);
};
