#pragma once
// A colour as four bytes in memory order red, green, blue, alpha: the layout the drawing records,
// the command lists and module libraries share.

#include <cstdint>

struct CanvasColor
{
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    CanvasColor() = default;
    // Components in 0..1, each rounded to the nearest byte and limited to 0..255.
    CanvasColor (float red, float green, float blue, float alpha);

    // Hexcone conversion; hue in turns (1.0 is a full turn, wrapped), saturation and value 0..1.
    static CanvasColor FromHSV (float hue, float saturation, float value, float alpha);

    bool operator== (const CanvasColor& other) const
    {
        return r == other.r && g == other.g && b == other.b && a == other.a;
    }
    bool operator!= (const CanvasColor& other) const { return ! (*this == other); }
};

static_assert (sizeof (CanvasColor) == 4);

// From a 0xAARRGGBB word.
CanvasColor Color (uint32_t argb);
// Opaque grey: the low byte of 255 x grey rounded, so levels above 1 wrap (1.2 gives 50).
CanvasColor ColorGrey (float grey);

// Opaque single-hue colours of one level v in 0..1 (each component is 255 x v rounded).
CanvasColor ColorRed (float v);
CanvasColor ColorGreen (float v);
CanvasColor ColorBlue (float v);
CanvasColor ColorYellow (float v);
CanvasColor ColorOrange (float v);  // green at half the level
CanvasColor ColorCyan (float v);
// Component-wise blend, t = 0 gives c1 and t = 1 gives c2.
CanvasColor ColorLerp (CanvasColor c1, CanvasColor c2, float t);
// The pitch class placed on the circle of fifths, so that neighbouring keys get neighbouring hues;
// octaves share a colour.
CanvasColor PitchToColor (float pitch, float saturation, float value);
