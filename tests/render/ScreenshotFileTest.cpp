// The screenshot file: rows turned upright, written on the desktop under the next free name.
#include "render/ScreenshotFile.h"

#include "support/UniqueTempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Builds a small image, turns it upright, then writes it twice to a desktop inside a temporary
// home to check the pixels and the file names.
TEST (ScreenshotFile, RowsAreFlippedAndNoEarlierShotIsOverwritten)
{
    juce::Image image (juce::Image::ARGB, 4, 5, true);
    // Row y gets the grey y / 10, so the flip must bring 0.4 from row 4 to row 0, while the middle
    // row 2 stays put.
    for (int y = 0; y < 5; ++y)
        image.setPixelAt (1, y, juce::Colour::greyLevel (float (y) / 10.0f));
    FlipRows (image);
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ (image.getPixelAt (1, y), juce::Colour::greyLevel (float (4 - y) / 10.0f)) << y;

    const juce::File home = UniqueTempFolder ("screenshot-home");
    const juce::String oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    // The desktop folder is looked up through HOME, so this has to come before the lookup and both
    // writes.
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    const juce::File desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    // A failed assertion leaves the test here, before any shot is written outside the temporary
    // home.
    ASSERT_TRUE (desktop.isAChildOf (home));
    ASSERT_TRUE (desktop.createDirectory());

    // The declarators run in order, so the second call finds the first file's name already taken.
    const juce::File first = WriteScreenshot (image), second = WriteScreenshot (image);
    EXPECT_EQ (first, desktop.getChildFile ("ST3Screenshot.png")) << first.getFullPathName();
    EXPECT_EQ (second, desktop.getChildFile ("ST3Screenshot(2).png")) << "JUCE's next free bracketed name";
    const juce::Image read = juce::ImageFileFormat::loadFrom (first);
    ASSERT_TRUE (read.isValid());
    EXPECT_EQ (read.getWidth(), 4);
    EXPECT_EQ (read.getHeight(), 5);
    EXPECT_EQ (read.getPixelAt (1, 0), image.getPixelAt (1, 0));

    setenv ("HOME", oldHome.toRawUTF8(), 1);
    home.deleteRecursively();
}
