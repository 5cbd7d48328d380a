#pragma once
// The two faces stored in the program for the text record: face 0 a condensed display face,
// face 1 a bold sans face. Each typeface is made once, on first use, from the stored font file.

#include <juce_graphics/juce_graphics.h>

// Fonts on the faces at JUCE's default height.
juce::Font EmbeddedFontFace0();
juce::Font EmbeddedFontFace1();
