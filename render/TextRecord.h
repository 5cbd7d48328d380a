#pragma once
// The text record: the font chosen by the record's font byte and a fixed series of sizes and line
// splits that fits the text into its rectangle, always centred; tall narrow rectangles read from
// bottom to top.

#include "render/RecordContext.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

class RasterFontCache;

namespace TextRecord
{
    struct Split
    {
        juce::String first;
        juce::String second;
        bool found = false;
    };

    // Splits at the space nearest the middle (the leftmost of equally near ones), or at the first
    // newline; a split at index 0 is no split.
    Split SplitTextInTwo (const juce::String& text);

    // The record's font at a pixel height, by its font byte; the embedded faces come from the cache.
    juce::Font FontFor (uint8_t fontByte, int height, RasterFontCache& fonts);

    // floor(h * 0.8 + 0.5): the first font height tried for a box h pixels high.
    int BaseHeight (float boxHeight);

    struct Line
    {
        juce::String text;
        juce::Rectangle<float> box;
    };

    // How a text is drawn: up to two centred lines in `font`, or (fitted) JUCE's fitted layout of
    // the whole text in the box. With vertical, the box is in the turned frame of `transform`.
    struct Plan
    {
        bool vertical = false;
        juce::AffineTransform transform;
        juce::Rectangle<float> box;
        juce::Font font;
        Line lines[2];
        int lineCount = 0;
        bool fitted = false;
    };

    Plan PlanText (const juce::String& text, juce::Rectangle<float> rect, uint8_t fontByte, RasterFontCache& fonts);

    // A box wider than its cell on both sides is the glyph cell of a fixed-width text page: the
    // text is centred on the cell, at the box's first height or, where it is wider than the cell,
    // at the height that fits it, so no glyph is cut by the cell's edges. Other boxes: PlanText.
    Plan PlanTextInCell (const juce::String& text, juce::Rectangle<float> rect, juce::Rectangle<float> cell,
                         uint8_t fontByte, RasterFontCache& fonts);

    // Op 15: answers the operand bytes read, the text's NUL included.
    int Draw (const RecordContext& r);
}
