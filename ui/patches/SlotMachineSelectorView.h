#pragma once
// The full-height list of a module selector's items, opened from the selector for long lists:
// the current item highlighted and centred; choosing an item applies it as scrolling the
// selector to it would, and closes the page. The selector stays its module's: the page reads it
// only under the player lock and only while the patch it was opened in is still the rack's, so a
// patch load that frees the module closes the page first.

#include "modules/framework/SlotMachineSelector.h"
#include "ui/ListView.h"

#include <string>

class SlotMachineSelectorView : public ListView
{
public:
    SlotMachineSelectorView (ModuleAPI& parent, VoderirModule::SlotMachineSelector& selector, bool alignRight);

    int NumItems (int pane) override;
    bool DrawItem (Texture* row, int index, int pane) override;
    bool ItemChosen (int index, int pane) override;
    bool Update (const Sprite& window, MouseState& pointer, std::vector<KeyEvent>& keys) override;

private:
    VoderirModule::SlotMachineSelector& selector;
    const std::string currentName;
    const std::string patchPath;
    const int32_t patchSerial;
};
