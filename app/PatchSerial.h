#pragma once
// The process-wide patch counter: every patch change of any instance takes its next value, so
// two instances never show the same serial for different racks.

#include <cstdint>

int32_t NextPatchSerial();
