#pragma once
// What every record's drawing gets: its operands, the image and graphics context it draws into,
// and the current cell. Shared by the record families that RasteriseRecord dispatches to.

#include <juce_graphics/juce_graphics.h>

#include "render/DrawCommandRecords.h"

#include <cstdint>

class RasterFontCache;

struct RecordContext
{
    const uint8_t* operands;  // the first operand byte
    juce::Image& target;
    juce::Graphics& g;
    int cellX, cellY, cellW, cellH;
    float inverseScale;
    RasterFontCache& fonts;

    float Float (int at) const { return DrawCommandRecords::ReadFloat (operands + at); }
    int32_t Int32 (int at) const { return DrawCommandRecords::ReadInt32 (operands + at); }
    uint8_t Byte (int at) const { return operands[at]; }

    // A record's fractions of the cell as a pixel rectangle, not rounded.
    juce::Rectangle<float> Pixels (float x, float y, float w, float h) const
    {
        return { float (cellX) + x * float (cellW), float (cellY) + y * float (cellH), w * float (cellW),
                 h * float (cellH) };
    }
    juce::Rectangle<float> PixelsAt (int at) const { return Pixels (Float (at), Float (at + 4), Float (at + 8), Float (at + 12)); }
    bool SingleChannel() const { return target.getFormat() == juce::Image::SingleChannel; }
    // The cell's pixels that exist in the image: direct writes never leave either.
    juce::Rectangle<int> WritableCell() const
    {
        return juce::Rectangle<int> (cellX, cellY, cellW, cellH).getIntersection (target.getBounds());
    }
};

// The JUCE colour of a record's four colour bytes (a CanvasColor: red, green, blue, alpha), laid
// out so that the ARGB image's bytes come out in the CanvasColor's own order.
inline juce::Colour RecordColour (const uint8_t* c)
{
    return juce::Colour (c[2], c[1], c[0], c[3]);
}

// grey(v): opaque grey of round(clamp(v, 0, 1) * 255).
juce::Colour LevelGrey (float v);
// floor(v * 255 + 0.5), its low 8 bits.
uint8_t LevelByte (float v);
