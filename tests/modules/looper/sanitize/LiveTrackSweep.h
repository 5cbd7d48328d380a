#pragma once
#include <random>

// One seeded random take with random pins, tempo and fixed strings through the live track's
// annotation pass; every annotation must stay inside the track's tables.
void SweepLiveTrackPass(std::mt19937& random);
