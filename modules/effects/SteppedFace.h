#pragma once
// A parameter face with the number of detents its knob snaps to (0 for a smooth knob).

#include "modules/framework/VoderirModule.h"

#include <string>

struct SteppedFace : VoderirModule::ParameterFace
{
    int steps = 0;
};

// The faces of a panel with one switch and one knob: the switch's with label ' ', the knob's label
// with its caption, the value text of its value and its detents (no table: "..."), and "..." for
// every other parameter.
struct SwitchAndKnob
{
    int switchParameter, knobParameter;
    const char* caption;
    std::string (*text)(float value);
    int steps;
};
SteppedFace DescribeSwitchAndKnob(const SwitchAndKnob& panel, int i, bool focused, const ModulationDesc* table);

// Records the face on tex (nothing without a texture): switches as switch faces, a knob with a
// value text or detents as a value knob, a bare knob label with its caption when it has one.
void DrawSteppedFace(Texture* tex, const SteppedFace& face, const Canvas2::Style& style);
