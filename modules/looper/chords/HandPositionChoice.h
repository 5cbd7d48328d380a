#pragma once
#include "modules/looper/Grip.h"

#include <vector>

// What a chord chooser holds per onset group: the candidate grips of each group and the pinned
// candidate (-1 when none). Groups at or past count have no candidates.
struct ChordChooserGroups
{
    const std::vector<Grip>* candidates = nullptr; // count lists
    const int* pinned = nullptr;                   // count indices, or none for no pins at all
    int count = 0;
};

struct HandPositionChoice
{
    int32_t lowestFret = 0;
    float cost = 0.0f;
};

// One grip per group first <= g < end that keeps the hand near the target fret; the chosen
// index of group g goes to chosen[g - first]. The cost is the largest float when a group has no
// usable candidate.
HandPositionChoice ChooseGripsForHandPosition(const ChordChooserGroups& groups, int first, int end, float target,
                                              int* chosen);
