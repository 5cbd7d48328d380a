#pragma once
// The order in which patch steps walk the patch folder, shared by the load command and the page
// that shows where a step lands: every "*.patch" below the folder, sorted by full path ignoring
// case; a step counts from the current patch's index, or from -1 for a patch not in the list.

#include <juce_core/juce_core.h>

#include <cstdint>

juce::Array<juce::File> SortedPatches(const juce::File& folder);

// The index a step lands on in a list of count entries (a true modulo: never negative); -1 for an
// empty list.
int64_t SteppedPatchIndex(int64_t at, int64_t step, int64_t count);
