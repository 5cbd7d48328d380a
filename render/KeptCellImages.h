#pragma once
// The merged texels of each cell a page's last rebuild drew, by the cell's size and the bytes of
// its three lists. A page is rebuilt whenever one of its pages opens anew (a warning, a selector,
// a new rack), and most of its textures then hold the same lists as before: their texels are
// copied from here instead of being drawn again. Only what the last rebuild of a page used is
// kept. Render thread only.

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <string>

class KeptCellImages
{
public:
    static constexpr int pages = 2;

    std::map<std::string, juce::Image> byContent[pages];
    // What the last rebuild did, for tests and benchmarks.
    int drawn = 0;
    int kept = 0;
};
