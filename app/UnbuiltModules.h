#pragma once
// A module a patch names that could not be built keeps its place in the rack.

#include <string>

class FileTree;
class StrandelInterface;

// Puts a placeholder into slot: a module id, the type as its name, the block's patch text for the
// next save (after the head's ':' up to its '}') and the entries of folder (the patch's module
// folder) that the text quotes as bare names; logs why the module did not load.
void KeepUnbuiltModule(StrandelInterface& itf, int slot, const std::string& type, std::string blockText,
                       const std::string& reason, FileTree* folder);
