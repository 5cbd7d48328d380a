#include "ui/patches/SlotMachineSelectorView.h"

#include "render/Texture.h"

SlotMachineSelectorView::SlotMachineSelectorView (ModuleAPI& parent, VoderirModule::SlotMachineSelector& shown,
                                                  bool alignRight)
    : ListView (parent, 1, alignRight), selector (shown), currentName (shown.GetItemName (shown.SelectedIndex()))
{
    selectedIndex = selector.SelectedIndex();
    selectedPane = 0;
}

int SlotMachineSelectorView::NumItems (int pane) { return pane == 0 ? selector.GetNumItems() : 0; }

bool SlotMachineSelectorView::DrawItem (Texture* row, int index, int)
{
    const std::string name = selector.GetItemName (index);
    DrawCommandList& colour = row->GetList (0);
    if (! name.empty() && name == currentName)
    {
        colour.ColouredRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.0f, Color (0xA0FFFFFF));
        colour.SetColour (ColorGrey (0.2f));
    }
    else
        colour.SetColour (ColorGrey (1.0f));
    colour.Text (name.c_str(), 0.0f, 0.0f, 1.0f, 1.0f, 1, 1);
    return true;
}

bool SlotMachineSelectorView::ItemChosen (int index, int)
{
    selector.DoAction (index);
    // The panel's selector scrolls to its new item when it is next drawn.
    selector.initialised = false;
    return false;
}
