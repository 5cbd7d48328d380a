/*
 * Runs the default frame of a page: the canvas's draw list is emptied, the keys are searched for
 * Escape, then the derived page's Update draws and GetDrawList hands out the result.
 */
#include "ui/View.h"

#include "modules/framework/ModuleAPI.h"

#include <algorithm>

View::View (ModuleAPI& parent, int layerNumber) : canvas (parent.CreateChildAPI()), layer (layerNumber) {}

View::~View() { delete canvas; }

void View::Release() { delete this; }

VSTHostProcessor* View::GetProcessor() { return nullptr; }

ModuleAPI* View::GetCanvas() { return canvas; }

bool View::TakeChanged()
{
    const bool was = changed;
    changed = false;
    return was;
}

void View::OnClose() {}

void View::SetColor (CanvasColor colour)
{
    if (canvas != nullptr)
        canvas->SetColor (colour);
}

bool View::Frame (const Sprite& window, MouseState& pointer, std::vector<KeyEvent>& keys)
{
    // Cleared before the Escape test, so a closing page leaves no sprites from its previous frame.
    if (canvas != nullptr)
        canvas->ClearDrawList();
    if (std::any_of (keys.begin(), keys.end(), [] (const KeyEvent& k) { return k.IsPlainEscape(); }))
        return false;
    return Update (window, pointer, keys);
}

const std::vector<Sprite>& View::GetDrawList()
{
    // Static, so the returned reference outlives the call when there is no canvas.
    static const std::vector<Sprite> none;
    return canvas != nullptr ? canvas->GetDrawList() : none;
}

int View::GetLayer() const { return layer; }

bool View::BlocksPointer() const { return true; }

void View::Hook13() {}

bool View::Hook14() { return false; }
