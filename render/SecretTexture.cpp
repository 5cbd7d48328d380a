#include "render/SecretTexture.h"

#include <cmath>

void SecretTexture::Clear()
{
    for (auto& layer : layers)
        layer.Clear();
}

void SecretTexture::SetPixelSize(float w, float h)
{
    if (! (w >= 1.0f && h >= 1.0f))
        return;
    constexpr float largest = 16384.0f; // no texture is larger; keeps the rounding defined
    w = std::fmin(w, largest);
    h = std::fmin(h, largest);
    if (kind == bitmap && pixelWidth > 0 && pixelHeight > 0)
        return;
    pixelWidth = int32_t(std::lround(w));
    pixelHeight = int32_t(std::lround(h));
}

bool SecretTexture::IsEmpty() const noexcept
{
    for (const auto& layer : layers)
        if (layer.GetLength() != 0)
            return false;
    return true;
}
