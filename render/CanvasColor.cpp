/*
 * Builds four-byte colours from float components, HSV, packed words, grey levels and pitches.
 * Float components go through ToByte, which limits them, while ColorGrey keeps the low byte and so
 * wraps. PitchToColor turns a pitch into a hue and leaves the rest to FromHSV. No state is kept
 * between calls.
 */
#include "render/CanvasColor.h"

#include <cmath>

namespace
{
    // Round to nearest (halves away from zero) and limit to a byte; NaN gives 0.
    uint8_t ToByte (float v)
    {
        // The test is negated so that NaN, for which v > 0 is false, leaves here instead of
        // reaching the cast.
        if (! (v > 0.0f))
            return 0;
        if (v >= 255.0f)
            return 255;
        return static_cast<uint8_t> (std::round (v));
    }

    float Limit (float v, float low, float high)
    {
        return v < low ? low : (v > high ? high : v);
    }
}

CanvasColor::CanvasColor (float red, float green, float blue, float alpha)
    : r (ToByte (red * 255.0f)), g (ToByte (green * 255.0f)), b (ToByte (blue * 255.0f)), a (ToByte (alpha * 255.0f))
{
}

CanvasColor CanvasColor::FromHSV (float hue, float saturation, float value, float alpha)
{
    CanvasColor c;
    c.a = ToByte (alpha * 255.0f);
    // Limit would pass NaN through, as both its comparisons fail, so NaN is replaced by 0 first.
    const float v = std::isnan (value) ? 0.0f : Limit (value * 255.0f, 0.0f, 255.0f);
    const uint8_t valueByte = ToByte (v);

    if (! (saturation > 0.0f))
    {
        c.r = c.g = c.b = valueByte;
        return c;
    }
    const float s = saturation > 1.0f ? 1.0f : saturation;
    // Taking off the floor wraps the hue, so -0.25 and 0.75 agree. The small offset keeps a hue on
    // a sector border, such as 1/3, from rounding down into the sector before it.
    const float h6 = (hue - std::floor (hue)) * 6.0f + 0.00001f;
    const float f = h6 - std::floor (h6);
    const uint8_t p = ToByte ((1.0f - s) * v);
    const uint8_t q = ToByte ((1.0f - s * f) * v);
    const uint8_t t = ToByte ((1.0f - s * (1.0f - f)) * v);

    // Hue 0.25 at full saturation and value gives h6 = 1.50001 and q = 127, so the second branch
    // answers (127, 255, 0).
    if (h6 < 1.0f)      { c.r = valueByte; c.g = t; c.b = p; }
    else if (h6 < 2.0f) { c.r = q; c.g = valueByte; c.b = p; }
    else if (h6 < 3.0f) { c.r = p; c.g = valueByte; c.b = t; }
    else if (h6 < 4.0f) { c.r = p; c.g = q; c.b = valueByte; }
    else if (h6 < 5.0f) { c.r = t; c.g = p; c.b = valueByte; }
    else                { c.r = valueByte; c.g = p; c.b = q; }
    return c;
}

CanvasColor Color (uint32_t argb)
{
    CanvasColor c;
    // Each cast keeps the low eight bits of the shifted word: 0x80FF4020 gives red 255, green 64,
    // blue 32, alpha 128.
    c.r = static_cast<uint8_t> (argb >> 16);
    c.g = static_cast<uint8_t> (argb >> 8);
    c.b = static_cast<uint8_t> (argb);
    c.a = static_cast<uint8_t> (argb >> 24);
    return c;
}

CanvasColor ColorGrey (float grey)
{
    const double level = 255.0 * (grey > 0.0f ? grey : 0.0f);  // NaN counts as 0
    // Only the low byte is kept; absurd levels that lround cannot represent give black.
    const auto rounded = level < 1.0e15 ? std::llround (level) : 0LL;
    const auto byte = static_cast<uint8_t> (rounded & 0xff);
    CanvasColor c;
    c.r = c.g = c.b = byte;
    c.a = 255;
    return c;
}

namespace
{
    CanvasColor Opaque (float red, float green, float blue)
    {
        CanvasColor c;
        c.r = ToByte (red * 255.0f);
        c.g = ToByte (green * 255.0f);
        c.b = ToByte (blue * 255.0f);
        c.a = 255;
        return c;
    }

    // A t outside 0..1 extrapolates and ToByte limits the result: from 100 to 200 at t = 2 gives
    // 300, stored as 255.
    uint8_t Blend (uint8_t a, uint8_t b, float t)
    {
        return ToByte (static_cast<float> (a) * (1.0f - t) + static_cast<float> (b) * t);
    }
}

CanvasColor ColorRed (float v) { return Opaque (v, 0.0f, 0.0f); }
CanvasColor ColorGreen (float v) { return Opaque (0.0f, v, 0.0f); }
CanvasColor ColorBlue (float v) { return Opaque (0.0f, 0.0f, v); }
CanvasColor ColorYellow (float v) { return Opaque (v, v, 0.0f); }
CanvasColor ColorOrange (float v) { return Opaque (v, v / 2.0f, 0.0f); }
CanvasColor ColorCyan (float v) { return Opaque (0.0f, v, v); }

CanvasColor ColorLerp (CanvasColor c1, CanvasColor c2, float t)
{
    CanvasColor c;
    c.r = Blend (c1.r, c2.r, t);
    c.g = Blend (c1.g, c2.g, t);
    c.b = Blend (c1.b, c2.b, t);
    c.a = Blend (c1.a, c2.a, t);
    return c;
}

CanvasColor PitchToColor (float pitch, float saturation, float value)
{
    static constexpr int circleOfFifths[12] = { 0, 7, 2, 9, 4, 11, 6, 1, 8, 3, 10, 5 };
    // Out-of-range pitches (NaN, huge) count as C rather than overflowing the conversion.
    const long long p = std::isfinite (pitch) && std::fabs (pitch) < 1.0e9f ? std::llround (pitch) : 0;
    // The remainder takes the sign of p, so 12 is added before the second one: pitch -1 gives 11,
    // not -1.
    const int pitchClass = static_cast<int> (((p % 12) + 12) % 12);
    int place = 0;
    for (int i = 0; i < 12; ++i)
        if (circleOfFifths[i] == pitchClass)
            place = i;
    // Starting from 28 keeps the difference positive for places 0 to 11. C (place 0) gets 4/12,
    // which is green, and G (place 1) gets 3/12.
    const float hue = static_cast<float> ((28 - place) % 12) / 12.0f;
    return CanvasColor::FromHSV (hue, saturation, value, 1.0f);
}
