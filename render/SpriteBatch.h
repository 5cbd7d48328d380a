#pragma once
// A run of consecutive sprites of one view that one program draws with one meter, colour and
// light setting, and the cutting of a view's sprite list into such runs.

#include "render/CanvasColor.h"
#include "render/Sprite.h"

#include <cstdint>
#include <map>
#include <vector>

class View;

struct SpriteBatch
{
    static constexpr float meterLimit = 0.98f;

    int32_t kind = 0;         // 0 quads, 1 to 3 a line, 4 quads after a light sprite
    int32_t textureKind = 1;  // of the sprite that opened the batch; 0 when it is no textured quad
    int32_t first = 0;
    int32_t count = 0;
    float meter = -999.0f;
    CanvasColor colour { 1.0f, 0.0f, 0.0f, 1.0f };
    float lightX = 0.5f;
    float lightY = 0.5f;
    float lightIntensity = 0.5f;
    float lightDistance = 0.5f;
};

// The batches of every view batched this frame; a view without an entry draws nothing.
using BatchMap = std::map<View*, std::vector<SpriteBatch>>;

// Appends the batches of the list to `batches`, in sprite order.
void CutBatches (const std::vector<Sprite>& sprites, std::vector<SpriteBatch>& batches);
