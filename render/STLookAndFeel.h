#pragma once
// JUCE's V4 look-and-feel for the few ordinary JUCE windows the editor shows (alerts, file
// choosers, dialogs): native alert windows, and four typefaces from the font bundle answered for
// their exact names.

#include "render/UIFontBundle.h"

#include <juce_gui_basics/juce_gui_basics.h>

class STLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // The bundle is read here only; the typefaces are kept.
    explicit STLookAndFeel (UIFontBundle& bundle);
    ~STLookAndFeel() override;

    // "bebas", "Optima", "Prosto-One" and "Xolonium", letter case counting; any other name gets
    // the default face.
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

private:
    juce::Typeface::Ptr bebasFace, prostoFace, xoloniumFace, optimaFace, defaultFace;
};
