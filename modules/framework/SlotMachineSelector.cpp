/*
 * Draws a list as a reel on a cached texture and turns the item that stops in the middle row into
 * a choice. The scroller's position is the row of item 0, so item i lies at row i + position.
 * DrawSelector runs the whole cycle: it sets the reel up, fills the texture if empty, submits the
 * sprite, then lets the scroller drag and repaints on movement. When the scroller yields a resting
 * row, DoAction gets the chosen index.
 */
#include "modules/framework/SlotMachineSelector.h"

#include "modules/framework/ModuleAPI.h"
#include "render/MouseState.h"
#include "render/Texture.h"

#include <cmath>

namespace
{
    int RoundToInt(double v)
    {
        return int(std::lround(v));
    }
}

void VoderirModule::SlotMachineSelector::DrawBackground(Texture* tex, const Canvas2::Style& style)
{
    tex->Clear();
    tex->DrawDisplayPanel(style, false);
}

bool VoderirModule::SlotMachineSelector::IsMiddle(int i, float y) const
{
    // With 5 visible rows the middle is row 2, so at y = -1.4, rounded to -1, item 3 is the middle
    // one.
    return i + RoundToInt(y) == scroller.numVisibleItems / 2;
}

void VoderirModule::SlotMachineSelector::DrawItem(int i, float y, Texture* tex, const Canvas2::Style& style)
{
    const float n = float(scroller.numVisibleItems);
    const bool middle = IsMiddle(i, y);
    float grey;
    if (style.flat)
        grey = middle ? style.knobTextColor : (style.knobTextColor + style.backgroundColor) / 2.0f;
    else
        grey = middle ? style.labelColor : style.labelColor / 2.0f;
    tex->DrawText(GetItemName(i), Bounds { 0.05f, (float(i) + y) / n, 0.9f, 1.0f / n }, grey, 3, style.font);
}

void VoderirModule::DarkSlotMachineSelector::DrawItem(int i, float y, Texture* tex, const Canvas2::Style& style)
{
    if (style.flat)
    {
        SlotMachineSelector::DrawItem(i, y, tex, style);
        return;
    }
    const float n = float(scroller.numVisibleItems);
    const float grey = IsMiddle(i, y) ? style.labelColor : style.labelColor - 0.1f;
    tex->DrawText(GetItemName(i), Bounds { 0.05f, (float(i) + y) / n, 0.9f, 1.0f / n }, grey, 3, 1);
}

float VoderirModule::SlotMachineSelector::Meter(const Sprite& parent, const MouseState& mouse)
{
    return mouse.Over(parent) ? 1.0f : 0.0f;
}

bool VoderirModule::SlotMachineSelector::OnClicked()
{
    return false;
}

void VoderirModule::SlotMachineSelector::DoAction(int) {}

int VoderirModule::SlotMachineSelector::SelectedIndex()
{
    return 0;
}

void VoderirModule::SlotMachineSelector::DrawItems(Texture* tex, const Canvas2::Style& style, double position)
{
    DrawBackground(tex, style);
    const int numItems = GetNumItems();
    const int shift = RoundToInt(position);
    // Rows are tested with the rounded position but drawn with the exact one, so items slide
    // smoothly: at -1.4, item 1 is drawn at row -0.4, partly above the top edge.
    for (int i = 0; i < numItems; ++i)
        if (i + shift >= 0 && i + shift < scroller.numVisibleItems)
            DrawItem(i, float(position), tex, style);
}

void VoderirModule::SlotMachineSelector::DrawSelector(ModuleAPI& api, const Sprite& parent, Texture* tex,
                                                      MouseState& mouse, const Canvas2::Style& style, int sel)
{
    if (mouse.Click() && mouse.Over(parent) && OnClicked())
        return;
    // A request for another item than the one last shown forces the set-up below to run again.
    if (sel >= 0 && sel != currentlyDrawnIndex)
        initialised = false;
    const int visible = numVisibleItems;
    if (!initialised)
    {
        const int index = sel >= 0 ? sel : SelectedIndex();
        currentlyDrawnIndex = index;
        scroller.numVisibleItems = visible;
        // Puts the wanted item in the middle row: with 5 visible rows, index 3 gives position 2 -
        // 3 = -1.
        if (index >= 0 && index < GetNumItems())
            scroller.SetPosition(double(visible / 2 - index));
        else
            api.Assert(false, "selector index");
        // For 5 visible rows and 10 items the limits are -7 and 2, the positions that put item 9
        // and item 0 in the middle.
        scroller.SetLimits(double(visible - visible / 2 - GetNumItems()), double(visible / 2));
        if (tex != nullptr)
            tex->Clear();
        initialised = true;
    }
    if (tex == nullptr)
        return;
    if (tex->IsEmpty())
        DrawItems(tex, style, scroller.position);
    api.DrawSprite(parent, *tex, Bounds { 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f, Meter(parent, mouse));

    const double y = scroller.Drag(mouse, true, parent, false);
    if (scroller.JustMoved())
        DrawItems(tex, style, y);
    int yield = 0;
    if (!scroller.Yield(yield))
        return;
    DrawItems(tex, style, y);
    const int numItems = GetNumItems();
    // An empty list has nothing to choose, and the modulo below would divide by zero.
    if (numItems <= 0)
        return;
    // Inverts row = i + position and wraps into the list. C++ keeps the sign of the dividend,
    // hence the added numItems: with 5 rows, 10 items and yield 4, -2 becomes 8.
    const int selected = (((scroller.numVisibleItems / 2 - yield) % numItems) + numItems) % numItems;
    DoAction(selected);
    // Recorded so that an owner passing this index back as sel on the next call does not reset the
    // reel.
    currentlyDrawnIndex = selected;
}
