#pragma once
// A parameter face with the number of detents its knob snaps to (0 for a smooth knob).

#include "modules/framework/VoderirModule.h"

struct SteppedFace : VoderirModule::ParameterFace
{
    int steps = 0;
};

// Records the face on tex (nothing without a texture): switches as switch faces, a knob with a
// value text or detents as a value knob, a bare knob label with its caption when it has one.
void DrawSteppedFace(Texture* tex, const SteppedFace& face, const Canvas2::Style& style);
