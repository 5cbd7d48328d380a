#pragma once
// A pad that sets two parameters at once from the dragged pointer and keeps a short trail of where
// the pointer went.

#include "render/Sprite.h"

#include <cstdint>

struct ModulationDesc;
struct MouseState;

struct XYPadControl
{
    static constexpr int kMaxTrail = 256;

    bool active = false;
    float trail[kMaxTrail][2] = {};  // oldest first, each 0..1
    int32_t trailCount = 0;
    float x = 0.0f;                   // the last pointer position as fractions of the pad, y upwards
    float y = 0.0f;

    // 1 when it handled the pointer this frame, else 0. While pressed both descriptors become plain
    // values.
    float Update(const Sprite& pad, MouseState& mouse, ModulationDesc& xDesc, ModulationDesc& yDesc);
};
