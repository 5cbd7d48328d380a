/*
 * Mirrors an image in place and saves an image as a PNG, as two steps that do not call each other.
 */
#include "render/ScreenshotFile.h"

#include <algorithm>

void FlipRows (juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    const int rows = pixels.height;
    // Counts only the pixels of a line, so any padding behind them stays put.
    const size_t rowBytes = size_t (pixels.width) * size_t (pixels.pixelStride);
    // With 5 rows, 0 swaps with 4, 1 with 3, and row 2 stays.
    for (int k = 0; k < rows / 2; ++k)
        std::swap_ranges (pixels.getLinePointer (k), pixels.getLinePointer (k) + rowBytes,
                          pixels.getLinePointer (rows - 1 - k));
}

juce::File WriteScreenshot (const juce::Image& image)
{
    const juce::File file = juce::File::getSpecialLocation (juce::File::userDesktopDirectory)
                                .getNonexistentChildFile ("ST3Screenshot", ".png", true);
    juce::FileOutputStream out (file, 16384);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}
