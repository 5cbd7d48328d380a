#include "ui/patches/SlotMachineSelectorView.h"

#include "app/StrandelInterface.h"
#include "modules/framework/ModuleAPI.h"
#include "render/Texture.h"

#include <juce_core/juce_core.h>

SlotMachineSelectorView::SlotMachineSelectorView (ModuleAPI& parent, VoderirModule::SlotMachineSelector& shown,
                                                  bool alignRight)
    : ListView (parent, 1, alignRight),
      selector (shown),
      currentName (shown.GetItemName (shown.SelectedIndex())),
      patchPath (parent.GetCurrentPatch().currentPatchPath),
      patchSerial (parent.GetCurrentPatch().patchSerial)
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

bool SlotMachineSelectorView::Update (const Sprite& window, MouseState& pointer, std::vector<KeyEvent>& keys)
{
    ModuleAPI& canvas = *GetCanvas();
    // Patch loads replace the rack's modules under the player lock: holding it keeps the module
    // alive for this frame, and a busy lock only costs the frame. Never waited for, as the rack.
    juce::CriticalSection* playerLock = canvas.GetPlayerLock();
    if (playerLock == nullptr)
        return ListView::Update (window, pointer, keys);
    const juce::CriticalSection::ScopedTryLockType hold (*playerLock);
    if (! hold.isLocked())
        return true;
    const CurrentPatch& patch = canvas.GetCurrentPatch();
    if (patch.patchSerial != patchSerial || patch.currentPatchPath != patchPath)
        return false;  // the module may be gone with the patch it belonged to
    return ListView::Update (window, pointer, keys);
}
