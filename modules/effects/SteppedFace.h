#pragma once
// A parameter face with the number of detents its knob snaps to (0 for a smooth knob).

#include "modules/framework/VoderirModule.h"

struct SteppedFace : VoderirModule::ParameterFace
{
    int steps = 0;
};
