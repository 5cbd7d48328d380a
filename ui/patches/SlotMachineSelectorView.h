#pragma once
// The full-height list of a module selector's items, opened from the selector for long lists:
// the current item highlighted and centred; choosing an item applies it as scrolling the
// selector to it would, and closes the page. The selector stays its module's and must outlive
// the page.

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

private:
    VoderirModule::SlotMachineSelector& selector;
    const std::string currentName;
};
