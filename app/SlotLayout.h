#pragma once
// Rack layouts written as slot numbers: single positions first, then columns; -1 stands for an
// empty position. Each slot becomes a leaf holding the module id in that slot's record (0 when
// the slot is empty).

#include <vector>

class VoderirPlayer;

void SetSlotLayout(VoderirPlayer& player, const std::vector<int>& singles,
                   const std::vector<std::vector<int>>& columns);
