#pragma once
// A plain value the audio side sets in one of its own slot's parameters (a grid's pattern, a
// switch a module turns off itself). The edit table is not the audio side's to write: the change
// goes through the module API's post, and only when it changes something.

class ModuleAPI;
struct ModulationDesc;

// Audio thread. processRow is the slot's row of the processing table. True when nothing is left
// to do: posted, unchanged, or the parameter follows a cable or modulation (which decides the
// value itself); false when the post found no room, so the caller tries again later.
bool PostValueChange(ModuleAPI& api, const ModulationDesc* processRow, int parameter, double value) noexcept;
