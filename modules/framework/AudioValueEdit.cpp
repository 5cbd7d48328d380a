/*
 * Applies the value to a copy of the parameter's row and posts that copy, leaving the processing
 * row itself untouched.
 */
#include "modules/framework/AudioValueEdit.h"

#include "modules/framework/ModulationDesc.h"
#include "modules/framework/ModuleAPI.h"

#include <algorithm>
#include <iterator>

bool PostValueChange(ModuleAPI& api, const ModulationDesc* processRow, int parameter, double value) noexcept
{
    if (processRow == nullptr)
        return true;
    const ModulationDesc& now = processRow[parameter];
    if (now.IsCable()
        || std::any_of(std::begin(now.children), std::end(now.children), [](const ModulationDesc* c) { return c != nullptr; }))
        return true;
    ModulationDesc changed = now;
    changed.SetValue(value);
    // Both sides are compared as float, so a difference that exists only in double precision posts
    // nothing.
    if (float(changed.Value()) == float(now.Value()))
        return true;
    return api.PostAudioEdit(api.GetHost(), parameter, changed);
}
