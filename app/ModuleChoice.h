#pragma once
// Loading the module a user chose for a rack slot.

#include <string>

class StrandelInterface;

// Replaces what slot holds with a module of type and answers "" — or, when the module cannot be
// built, answers why and leaves the slot as it was: its module, record, knobs and the cables
// that lead from it.
std::string LoadChosenModule(StrandelInterface& itf, int slot, const std::string& type);
