/*
 * Runs a page of one to three scrolling list panes whose contents come from the derived class
 * through NumItems, DrawItem and ItemChosen. Update handles keys first, then a click beside a
 * single pane, and only then draws; a false result asks for the page to close. In each pane the
 * scroller position is an offset in rows, so item i sits on row i + position, and scrolling down
 * makes the position negative. Item pictures are kept in a small pool of textures and drawn once,
 * so ResetPanes has to follow a change of the items.
 */
#include "ui/ListView.h"

#include "modules/framework/ModuleAPI.h"
#include "render/MouseState.h"
#include "render/PlatformKeys.h"
#include "render/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{

    bool IsLetter (int code) { return code >= 'A' && code <= 'Z'; }

    Texture* FilledTexture (ModuleAPI& canvas, uint32_t argb)
    {
        Texture* t = canvas.CreateTexture (1);
        if (t != nullptr)
            t->GetList (0).ColouredRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.0f, Color (argb));
        return t;
    }
}

// -1 marks a slot as free; the textures stay and are redrawn as items claim the slots again.
void ListPane::Reset() { std::fill (std::begin (itemSlots), std::end (itemSlots), -1); }

ListView::ListView (ModuleAPI& parent, int count, bool atRight)
    : View (parent, 1), paneCount (std::clamp (count, 1, 3)), alignRight (atRight)
{
    ModuleAPI& canvas = *GetCanvas();
    hoverHighlight = FilledTexture (canvas, 0x60ffffff);
    background = canvas.CreateTexture (1);
    paneTexture = FilledTexture (canvas, 0xa0000000);
    selectionHighlight = FilledTexture (canvas, 0xa0ffffff);
}

bool ListView::RowColour (int, CanvasColor&) { return false; }

bool ListView::ItemHighlighted (int, int) { return true; }

// With this default the letter keys leave the selection alone; a derived class returns an index of
// 0 or more to move it.
int ListView::FindItemByLetter (int, int, int) { return -1; }

void ListView::ResetPanes()
{
    for (ListPane& pane : panes)
        pane.Reset();
}

// The lower bound of 1 matters because UpdatePane divides by the result.
int ListView::VisibleRows() const { return std::clamp (visibleRows, 1, largestVisibleRows); }

Sprite ListView::PaneSprite (const Sprite& window, int p) const
{
    float x = 0.33f * (float) p, w = 0.33f;
    if (paneCount == 1)
    {
        w = wide ? 0.67f : 0.33f;
        x = alignRight ? 1.0f - w : 0.0f;
    }
    return MakeTexturedSprite (window, paneTexture, x, 0.0f, w, 1.0f);
}

// For 12 rows and 40 items the limits are -31 and 4: the first item can go down to row 4, and at
// the far end item 39 stands on row 8 with three empty rows below. With 3 items a is 6 and b is 4,
// so both limits become 5.
void ListView::SetLimits (ListPane& pane, int count) const
{
    const int rows = VisibleRows();
    const int a = rows - count - 3, b = rows / 3;
    if (a > b)
        pane.scroller.SetLimits ((a + b) / 2, (a + b) / 2);  // a short list stands still
    else
        pane.scroller.SetLimits (a, b);
    pane.scroller.position = std::clamp (pane.scroller.position, pane.scroller.low, pane.scroller.high);
}

// Puts the selection on the middle row where the limits allow: with 12 rows, item 20 needs
// position 6 - 20 = -14.
void ListView::CentreOnSelection()
{
    auto& scroller = panes[selectedPane].scroller;
    scroller.SetPosition (std::clamp ((double) (VisibleRows() / 2 - selectedIndex), scroller.low, scroller.high));
}

// Keeps the selection on the same screen row: item 10 at position -6 is on row 4, and in a pane at
// position 2 that row holds item 2. The target pane must have items, or the clamp's upper bound
// falls below 0.
void ListView::MoveToPane (int to)
{
    const double shift = panes[selectedPane].scroller.position - panes[to].scroller.position;
    selectedIndex = std::clamp (selectedIndex + (int) shift, 0, NumItems (to) - 1);
    selectedPane = to;
}

// Returns false when Return was pressed, which ends Update at once with result as its answer and
// drops the keys still queued. Return without a selection leaves the page open.
bool ListView::HandleKeys (std::vector<KeyEvent>& keys, bool& result)
{
    const PlatformKeys& named = GetPlatformKeys();
    for (const KeyEvent& key : keys)
    {
        const int code = key.keyCode;
        // Letters count with or without modifiers; other keys only without.
        if (key.modifiers != 0 && ! IsLetter (code))
            continue;
        if (code == named.returnKey)
        {
            result = selectedIndex < 0 || ItemChosen (selectedIndex, selectedPane);
            return false;
        }
        if (IsLetter (code))
        {
            const int found = FindItemByLetter (selectedPane, selectedIndex, code);
            if (found >= 0)
            {
                selectedIndex = found;
                ItemHighlighted (selectedIndex, selectedPane);
                CentreOnSelection();
            }
            continue;
        }
        if (code == named.left)
        {
            if (selectedPane == 1 && NumItems (0) > 0)
                MoveToPane (0);
            else if (selectedPane == 2 && NumItems (1) > 0)
                MoveToPane (1);
        }
        else if (code == named.right)
        {
            if (selectedPane == 0 && NumItems (1) > 0)
                MoveToPane (1);
            else if (selectedPane == 1 && NumItems (2) > 0)
                MoveToPane (2);
        }
        else if (code == named.up || code == named.down)
        {
            const int count = NumItems (selectedPane);
            if (count <= 0)
                continue;
            // From a selection of -1 either arrow lands on item 0.
            selectedIndex = std::clamp (selectedIndex + (code == named.up ? -1 : 1), 0, count - 1);
            CentreOnSelection();
        }
        else
            continue;
        ItemHighlighted (selectedIndex, selectedPane);
    }
    return true;
}

void ListView::DrawBackground (const Sprite& window)
{
    if (background == nullptr)
        return;
    // Painted on the first frame only, since the recorded gradient stays in the texture: radial
    // and darker outwards behind several panes, otherwise fading away from the side where the
    // single pane stands.
    if (background->IsEmpty())
    {
        GradientFill fill;
        fill.count = 2;
        fill.positions[1] = 100;
        if (paneCount > 1)
        {
            fill.radial = 1;
            fill.x1 = 0.5f, fill.y1 = 0.5f, fill.x2 = 1.0f, fill.y2 = 0.5f;
            fill.colors[0] = Color (0x80000000);
            fill.colors[1] = Color (0xff000000);
        }
        else
        {
            fill.x1 = 0.0f, fill.y1 = 0.5f, fill.x2 = 1.0f, fill.y2 = 0.5f;
            fill.colors[0] = Color (alignRight ? 0x00000000 : 0xff000000);
            fill.colors[1] = Color (alignRight ? 0xff000000 : 0x00000000);
        }
        DrawCommandList& list = background->GetList (0);
        list.SetGradient (fill);
        list.Rectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
    }
    GetCanvas()->DrawSprite (window, *background, { 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f);
}

bool ListView::Update (const Sprite& window, MouseState& pointer, std::vector<KeyEvent>& keys)
{
    bool result = true;
    if (! HandleKeys (keys, result))
        return result;

    if (paneCount == 1 && pointer.Click())
    {
        // A click beside the single pane closes the page.
        const float besideWidth = wide ? 0.33f : 0.66f;
        const Sprite beside = MakePlainSprite (window, alignRight ? 0.0f : 1.0f - besideWidth, 0.0f, besideWidth, 1.0f);
        if (pointer.Over (beside))
            return false;
    }

    ModuleAPI& canvas = *GetCanvas();
    canvas.SetColor (ColorGrey (0.25f));
    canvas.DrawOverlay (0.5f, -0.01f, 0.5f, 0.5f);
    DrawBackground (window);

    bool allStay = true;
    // There is no early exit, so the remaining panes are still drawn after one has asked to close.
    for (int p : { 1, 0, 2 })
        if (p < paneCount && ! UpdatePane (PaneSprite (window, p), pointer, panes[p], p))
            allStay = false;
    return allStay;
}

// A slot that already holds the item is returned as it is; DrawItem runs only when a slot changes
// hands. The result may be null when no texture could be made, and the caller then skips the
// picture.
Texture* ListView::RowTextureFor (ListPane& pane, int index, int p, float position)
{
    for (int s = 0; s < pane.slotCount; ++s)
        if (pane.itemSlots[s] == index)
            return pane.rows[s];

    int chosen = -1;
    for (int s = 0; s < pane.slotCount && chosen < 0; ++s)
        if (pane.itemSlots[s] < 0)
            chosen = s;
    // UpdatePane shows at most rows + 1 items and the pool has rows + 2 slots, so a full pool
    // holds at least one item that is out of view. With 12 rows and position -14 the centre is
    // item 20, and distances are counted from there.
    if (chosen < 0)
    {
        // Recycle the texture of the entry farthest from the middle of the view.
        const int centre = VisibleRows() / 2 - (int) std::lround (position);
        int farthest = -1;
        for (int s = 0; s < pane.slotCount; ++s)
        {
            const int distance = std::abs (pane.itemSlots[s] - centre);
            if (distance > farthest)
            {
                farthest = distance;
                chosen = s;
            }
        }
    }
    if (chosen < 0)
        return nullptr;
    pane.itemSlots[chosen] = index;
    Texture* row = pane.rows[chosen];
    if (row != nullptr)
    {
        row->GetList (0).Clear();
        DrawItem (row, index, p);
    }
    return row;
}

void ListView::DrawRowRim (const Sprite& row, Texture* highlight)
{
    // The highlights rim the row instead of covering it: laid over the row's light text they left
    // that text light on light and unreadable (the hover under a just chosen row as well).
    constexpr float rim = 0.08f;
    // Scaled so that all four strips are equally thick: on a row 400 wide and 25 high, 0.08 of the
    // height and 0.005 of the width both come to 2.
    const float side = rim * row.hh / std::max (row.ww, 1.0f);
    ModuleAPI& canvas = *GetCanvas();
    // The side strips start below the top one and end above the bottom one, so the translucent
    // highlight is not laid twice over the corners.
    for (const Bounds& edge : { Bounds { 0.0f, 0.0f, 1.0f, rim }, Bounds { 0.0f, 1.0f - rim, 1.0f, rim },
                                Bounds { 0.0f, rim, side, 1.0f - 2.0f * rim }, Bounds { 1.0f - side, rim, side, 1.0f - 2.0f * rim } })
        canvas.DrawSprite (MakePlainSprite (row, edge.x, edge.y, edge.w, edge.h), highlight, 0.0f, 0.0f);
}

bool ListView::UpdatePane (const Sprite& paneSprite, MouseState& pointer, ListPane& pane, int p)
{
    const int count = NumItems (p);
    const int rows = VisibleRows();
    // The slot count and the scroller's row count are taken only here, so visibleRows has to be
    // set before the pane is first drawn. SetLimits comes before SetPosition because the clamp
    // reads the limits it sets.
    if (! pane.initialised)
    {
        pane.scroller.numVisibleItems = rows;
        SetLimits (pane, count);
        pane.scroller.SetPosition (
            std::clamp ((double) (rows / 2 - selectedIndex), pane.scroller.low, pane.scroller.high));
        pane.scroller.snap = false;
        pane.scroller.nudgeUponClick = false;
        pane.slotCount = rows + 2;
        ModuleAPI& canvas = *GetCanvas();
        for (int s = 0; s < pane.slotCount; ++s)
            if (pane.rows[s] == nullptr)
                pane.rows[s] = canvas.CreateTexture (1);
        for (Texture*& t : pane.textures)
            if (t == nullptr)
                t = canvas.CreateTexture (1);
        pane.initialised = true;
    }
    // Repeated each frame because the number of items may have changed since the last one.
    SetLimits (pane, count);

    // A copy, so that clearing the wheel for a pane the pointer is not over leaves the shared
    // pointer intact for the row tests and the other panes.
    MouseState scrolling = pointer;
    if (! pointer.Over (paneSprite))
    {
        scrolling.wy = 0.0f;
        scrolling.ddy = 0.0f;
    }
    const double v = pane.scroller.Drag (scrolling, true, paneSprite, true);

    ModuleAPI& canvas = *GetCanvas();
    bool chosenCloses = false;
    bool selectionShown = false;
    // At 12 rows and v = -2.5 the loop covers items 2 to 14; the first and last are each half in
    // view, at rows -0.5 and 11.5.
    const int end = std::min (count, (int) (rows - v) + 1);
    for (int i = std::max (0, (int) -v); i < end; ++i)
    {
        const Sprite row = MakePlainSprite (paneSprite, 0.0f, (float) ((i + v) / rows), 1.0f, 1.0f / (float) rows);
        Texture* texture = RowTextureFor (pane, i, p, (float) v);

        CanvasColor colour;
        if (RowColour (i, colour))
            canvas.SetColor (colour);

        if (pointer.DragOver (row))
        {
            if (hoverHighlight != nullptr)
                DrawRowRim (row, hoverHighlight);
            if (pointer.Click())
            {
                selectedPane = p;
                selectedIndex = i;
                // The loop carries on with the old count, so if ItemChosen shortens the list and
                // resets the panes, DrawItem can be asked for an index past the new end and must
                // check it.
                if (! ItemChosen (i, p))
                    chosenCloses = true;
            }
        }
        if (texture != nullptr)
            canvas.DrawSprite (row, texture, 0.0f, 0.0f);
        // A row clicked in this pass is already the selection here, so the click is not taken for
        // one on the empty part below.
        if (i == selectedIndex && p == selectedPane)
        {
            selectionShown = true;
            if (selectionHighlight != nullptr)
                DrawRowRim (row, selectionHighlight);
        }
    }
    pane.drawnPosition = (float) v;

    if (chosenCloses)
        return false;
    // A click on the empty part of a pane closes the page unless the pane shows the selection.
    return ! (pointer.Click() && pointer.Over (paneSprite) && ! selectionShown);
}
