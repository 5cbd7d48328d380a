#pragma once
#include <cstdint>
#include <utility>
#include <vector>

// Controller changes of one frame: (controller number, value) in arrival order. The audio system
// reserves its capacity once, so filling it per frame does not allocate.
using ControllerPairs = std::vector<std::pair<int32_t, int32_t>>;
