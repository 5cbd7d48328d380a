/*
 * Asks the host for its current patch again on each call.
 */
#include "modules/notes/CurrentPatchName.h"

#include "app/StrandelInterface.h"
#include "modules/framework/ModuleAPI.h"

std::string CurrentPatchName(ModuleAPI& api)
{
    return api.GetCurrentPatch().currentPatchPath;
}
