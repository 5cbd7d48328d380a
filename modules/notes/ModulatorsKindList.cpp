/*
 * Opens the selector's list of kinds as a new view on the given page.
 */
#include "modules/notes/ModulatorsModule.h"

#include "render/RenderComponent.h"
#include "ui/patches/SlotMachineSelectorView.h"

void ModulatorsModule::OpenKindList(ModuleAPI& api, RenderComponent& page, Selector& selector)
{
    page.OpenView(new SlotMachineSelectorView(api, selector, true));
}
