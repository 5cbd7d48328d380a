/*
 * Gives the chain layouts their common steps: finding a slot, sizing its cell, running its page
 * and collecting the output. PlaceModule ties them together and advances the row's width, which
 * the caller passes on to the next module. Pages are made on first use and then kept in the
 * caller's map by host id.
 */
#include "ui/rack/Layouter.h"

#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "modules/framework/ModulationDesc.h"
#include "modules/framework/ModuleAPI.h"
#include "ui/MainComponent.h"

#include <algorithm>

void AppendLight (ModuleAPI& canvas, const Sprite& frame, float a, float b, float c, float d)
{
    Sprite light = frame;
    light.kind = Sprite::light;
    light.texture = nullptr;
    light.xx = a;
    light.yy = b;
    light.ww = c;
    light.hh = d;
    canvas.DrawSprite (light);
}

void CopyCanvasOutput (ModuleAPI& from, ModuleAPI& into)
{
    for (const Sprite& s : from.GetDrawList())
        into.AddRawSprite (s);
    for (const WidgetRecord& w : from.GetWidgets())
        into.AddWidget (w);
}

bool IsColourSet (CanvasColor colour) { return colour.r != 0 || colour.g != 0 || colour.b != 0; }

Layouter::Layouter (ModuleAPI& rackCanvas) : View (rackCanvas, 1) {}

bool Layouter::BlocksPointer() const { return true; }

// Nothing happens here because the rack view drives a layout through Measure and Place instead.
bool Layouter::Update (const Sprite&, MouseState&, std::vector<KeyEvent>&) { return true; }

SlotInfo* Layouter::FindSlot (const SlotMap& slots, int hostId)
{
    const auto found = slots.find (hostId);
    return found != slots.end() ? found->second : nullptr;
}

float Layouter::UnitWidth (const SlotInfo& info, float scale) { return info.appearance.width / 3.0f * scale; }

bool Layouter::IsChainSwitchedOff (const RackLayoutNode& firstChild)
{
    ModuleAPI& canvas = *GetCanvas();
    // A node value of 0 stands for a nested chain rather than a module, so there is no slot to
    // look up.
    const SlotInfo* info = firstChild.GetValue() != 0 ? canvas.FindSlotInfo (firstChild.GetValue()) : nullptr;
    if (info == nullptr || info->name != "Chain")
        return false;
    const ModulationDesc* switches = canvas.GetRenderModulations (info->slotIndex.load());
    // Without a modulation table the chain counts as on, and so does a value of exactly 0.5.
    return switches != nullptr && switches[0].Value() < 0.5;
}

bool Layouter::RunModulePage (PageMap& pages, const SlotInfo& info, MainComponent& component, CanvasColor colour,
                              const Sprite& cell, MouseState& mouse, std::vector<KeyEvent>& keys)
{
    const int hostId = info.hostId.load();
    auto found = pages.find (hostId);
    if (found == pages.end())
    {
        View* made = component.OpenViewOfKind (3, info.slotIndex.load());
        // Nothing is stored on failure, so the next frame asks for the page again.
        if (made == nullptr)
            return false;
        // The map owns the page from here and calls its Release when the entry goes.
        found = pages.insert_or_assign (hostId, OwnedView (made)).first;
    }
    View& page = *found->second;
    page.SetColor (colour);
    page.Frame (cell, mouse, keys);
    // Must follow Frame, which is what fills the page's canvas for this frame.
    if (ModuleAPI* drawn = page.GetCanvas())
        CopyCanvasOutput (*drawn, *GetCanvas());
    return true;
}

void Layouter::PlaceModule (PageMap& pages, const SlotInfo& info, ChainLevel& level, const Sprite& band, float& width,
                            float row, float scale, float aspect, float cellScale, Texture* dimOverlay,
                            MainComponent& component, MouseState& mouse, std::vector<KeyEvent>& keys)
{
    if (IsColourSet (info.appearance.colour))
        level.colour = info.appearance.colour;
    const float u = UnitWidth (info, scale);
    // The width summed so far is the cell's left edge, which is why it only grows at the end.
    const Sprite cell = MakePlainSprite (band, width, row, CellFraction (band, aspect, u), 1.0f);
    RunModulePage (pages, info, component, level.colour, cell.Scaled (cellScale), mouse, keys);
    // Drawn after the page's output so that it lies over it, and on the unscaled cell so that it
    // also covers the margin around the page.
    if (level.off && dimOverlay != nullptr)
        GetCanvas()->DrawSprite (cell, dimOverlay, 0.0f, 0.0f);
    width += AdvanceFraction (band, aspect, u);
}

float Layouter::CellFraction (const Sprite& band, float aspect, float u)
{
    // The floor of 100 limits the cell in a narrow band: with a height of 100, aspect 1 and u 1, a
    // band 50 wide gives 1.0 here but an advance of 2.0. From 100 upwards the two agree.
    return band.hh / aspect * u / std::max (band.ww, 100.0f);
}

float Layouter::AdvanceFraction (const Sprite& band, float aspect, float u)
{
    // A band of no width has no place to move along.
    return band.ww > 0.0f ? band.hh / aspect * u / band.ww : 0.0f;
}
