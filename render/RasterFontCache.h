#pragma once
// Fonts of the two embedded faces by integer pixel height, so that a caption does not repeat a
// typeface lookup. Kept with the atlas for its lifetime; it only grows. Render thread only.

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <map>

class RasterFontCache
{
public:
    std::map<int32_t, juce::Font> face1;
    std::map<int32_t, juce::Font> face0;
};
