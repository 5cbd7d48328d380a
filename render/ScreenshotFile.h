#pragma once
// The screenshot as a file: the frame's pixels turned upright and written as a PNG on the user's
// desktop under the next free name, so that no earlier screenshot is overwritten.

#include <juce_graphics/juce_graphics.h>

// Swaps the rows top to bottom (OpenGL reads the frame from its bottom row up).
void FlipRows (juce::Image& image);

// Writes the image as "ST3Screenshot.png", or under JUCE's next free bracketed name
// ("ST3Screenshot(2).png"), in the desktop folder; answers the file chosen. A failed write is not
// reported.
juce::File WriteScreenshot (const juce::Image& image);
