#pragma once
// A host for the display modules' tests: it keeps what a panel drew (point lines with their
// values, lines with their points, colours, sprites and recording textures) and lets a test set
// the frame index.

#include "EffectTestRig.h"

#include "modules/framework/VoderirModule.h"

#include "render/MouseState.h"
#include "render/SecretTexture.h"

#include <memory>
#include <vector>

namespace effect_tests
{
struct DisplayTestHost : SlotHost
{
    struct DrawnLine
    {
        bool pointLine;
        std::vector<float> values; // point lines: one value a point; lines: x, y pairs
        float thickness, offset, scale;
        uint32_t colour;           // the colour set last before it
    };

    void DrawPointLine(const Sprite&, const float* p, int count, float thickness, float a, float b) override
    {
        lines.push_back({ true, std::vector<float>(p, p + count), thickness, a, b, colour });
    }
    void DrawLine(const Sprite&, const float* p, int count, float thickness, float, float, bool) override
    {
        lines.push_back({ false, std::vector<float>(p, p + 2 * count), thickness, 0.0f, 1.0f, colour });
    }
    void SetColor(uint32_t argb) override { colour = argb; }
    Texture* CreateTexture(int kind) override
    {
        textures.push_back(std::make_unique<SecretTexture>());
        textures.back()->kind = kind;
        return textures.back().get();
    }
    int GetFrameIndex() override { return frameIndex; }

    // Empties what the last frame drew.
    void Forget()
    {
        lines.clear();
        sprites.clear();
    }

    std::vector<DrawnLine> lines;
    uint32_t colour = 0;
    int frameIndex = 0;
    std::vector<std::unique_ptr<SecretTexture>> textures;
};

// A pointer at fractions (fx, fy) of a panel.
inline MouseState PointerAt(const Sprite& panel, float fx, float fy)
{
    MouseState m;
    m.mx = int(panel.xx + fx * panel.ww);
    m.my = int(panel.yy + fy * panel.hh);
    return m;
}

// The page host a panel is drawn with; the display modules open no page.
inline RenderComponent& NoPage()
{
    alignas(64) static unsigned char storage[64] = {};
    return *reinterpret_cast<RenderComponent*>(storage);
}
}
