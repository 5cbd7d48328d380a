#pragma once
#include "modules/looper/Grip.h"

// How far the hand moves from one grip to another: the sum over the six strings of the squared
// fret differences, where a string a grip does not play stands at that grip's mean fret (open
// strings count as fret 0; a grip playing nothing has mean 0).
float GripDistance(const Grip& a, const Grip& b) noexcept;
