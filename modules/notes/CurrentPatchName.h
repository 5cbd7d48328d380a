#pragma once
// The name (path) of the patch the host has loaded, as a module sees it while it is built.

#include <string>

class ModuleAPI;

std::string CurrentPatchName(ModuleAPI& api);
