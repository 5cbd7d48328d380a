#pragma once
// Replaying draw command records into JUCE images: one record at a time (the dispatch), and the
// pixel rectangle that the whole-pixel records fill.

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

class RasterFontCache;

struct CellPixels
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The whole-pixel rectangle of a record's fractions within the cell, trimmed by one pixel where
// rounding would reach past the cell's right or bottom edge.
CellPixels CellPixelRect (int cellX, int cellY, int cellW, int cellH, float x, float y, float w, float h);

// Draws the record whose opcode is `opcode`; `offset` points one past the opcode on entry and
// past the operands read on return. Unlisted opcodes read nothing. The caller has checked that
// the whole record lies inside the list.
void RasteriseRecord (uint8_t opcode, const uint8_t* list, juce::Image& target, juce::Graphics& g, int& offset,
                      int cellX, int cellY, int cellW, int cellH, float inverseScale, RasterFontCache& fonts);
