#pragma once
// Keeps a module's own note frame in line with its input frame by voice id: every kept voice takes
// its input voice's newest pitch, level (at least 1), brightness and harmonics; a voice whose input
// voice is gone is removed, the others keep their order. New input voices are not added: each
// caller decides which it admits. A kept voice never takes the input's strike again. Audio thread,
// no allocation.

#include "modules/framework/VoderirFrame.h"

void FollowVoicesById(VoderirFrame& state, const VoderirFrame& input);
