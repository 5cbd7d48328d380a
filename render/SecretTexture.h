#pragma once
// A retained drawing surface: three recorded layers (colour, height, light) that the atlas
// rasterises when their lists are marked changed. A per-module API owns a fixed pool of them.

#include "render/DrawCommandList.h"

#include <cstdint>

// What module code holds: an opaque surface handed out by its module API.
class Texture
{
public:
    virtual ~Texture() = default;
};

class SecretTexture : public Texture
{
public:
    static constexpr int32_t lit = 1;
    static constexpr int32_t bitmap = 2;
    static constexpr int kNumLayers = 3; // 0 colour, 1 height, 2 light

    int32_t kind = 0;
    int32_t pixelWidth = 0, pixelHeight = 0;

    // Layers outside 0..2 answer the colour layer.
    DrawCommandList& GetList(int layer) noexcept { return layers[layer >= 0 && layer < kNumLayers ? layer : 0]; }
    // Empties all three layers.
    void Clear();
    // The pixel size from a sprite's size, rounded; ignored below 1; a bitmap keeps a size once set.
    void SetPixelSize(float w, float h);
    bool IsEmpty() const noexcept;

private:
    DrawCommandList layers[kNumLayers];
};
