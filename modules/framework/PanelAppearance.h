#pragma once
// How a module's panel sits in the rack; copied into the slot record when the module is loaded.

#include "render/CanvasColor.h"

#include <cstdint>

struct PanelAppearance
{
    static CanvasColor OpaqueBlack() { return CanvasColor(0.0f, 0.0f, 0.0f, 1.0f); }

    float width = 2.0f;        // in rack units
    int32_t variant = 0;       // a module-specific panel variant (the looper shows its state here)
    CanvasColor colour = OpaqueBlack(); // unless the module says otherwise
    int32_t switchStyle = 0;   // 2 and 3 draw the power switch of parameter 7
};

static_assert(sizeof(PanelAppearance) == 16);
