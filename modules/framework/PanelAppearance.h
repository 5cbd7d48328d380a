#pragma once
// How a module's panel sits in the rack; copied into the slot record when the module is loaded.

#include <cstdint>

struct PanelAppearance
{
    // Four bytes r, g, b, a, the layout of the canvas colour record.
    struct Colour
    {
        uint8_t r = 0, g = 0, b = 0, a = 255;
    };

    float width = 2.0f;        // in rack units
    int32_t variant = 0;       // a module-specific panel variant (the looper shows its state here)
    Colour colour;             // opaque black unless the module says otherwise
    int32_t switchStyle = 0;   // 2 and 3 draw the power switch of parameter 7
};

static_assert(sizeof(PanelAppearance) == 16);
