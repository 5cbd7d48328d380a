#pragma once
// The archive of typefaces for the look-and-feel, compiled into the program and read in place.

#include <juce_core/juce_core.h>

#include <cstddef>

class UIFontBundle
{
public:
    // Over the archive compiled into the program.
    UIFontBundle();
    // Over archive bytes that outlive the bundle; they are not copied.
    UIFontBundle (const void* archiveBytes, size_t size);

    // A new stream on the entry of exactly this name (letter case counts), or null when the
    // archive has none.
    std::unique_ptr<juce::InputStream> OpenEntry (const juce::String& name);

private:
    juce::MemoryInputStream archiveStream;
    juce::ZipFile archive;
};
