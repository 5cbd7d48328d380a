#pragma once
// Text records resolve their named faces through JUCE's default look-and-feel: tests that
// rasterise text install the program's own for their lifetime.

#include "render/STLookAndFeel.h"

class InstalledLookAndFeel
{
public:
    InstalledLookAndFeel()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        juce::Typeface::clearTypefaceCache();
    }
    ~InstalledLookAndFeel()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }

    UIFontBundle bundle;
    STLookAndFeel lookAndFeel { bundle };
};
