#pragma once
// The factory patches stored in the program ("Factory.zip": the folder "Factory/" with its
// "Guitars", "Keys" and "Synths" patches), unpacked over whatever the patch folder holds.

#include <juce_core/juce_core.h>

// False when the archive is missing or an entry could not be written; entries that would land
// outside the folder are refused.
bool UnpackFactoryContent (const juce::File& patchesFolder);
