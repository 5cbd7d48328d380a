#pragma once
// The default scripts of the MIDI-machine scripting module, written into the data folder's
// "MIDIMachines" folder (the two helpers into its "Helpers" sub-folder).

#include <vector>

// Each script's name (relative to "MIDIMachines", without ".lua") and text, in writing order.
struct MidiMachineScript
{
    const char* name;
    const char* text;
};
const std::vector<MidiMachineScript>& DefaultMidiMachineScripts();

// Writes every default script that is missing; with overwrite, replaces them (a script whose
// old file cannot be deleted is left alone).
void WriteDefaultMidiMachineScripts(bool overwrite);
