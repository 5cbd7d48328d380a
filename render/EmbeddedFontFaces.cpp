/*
 * Serves the two stored typefaces as fonts, each held in a function static that C++ initialises
 * once even if threads arrive together.
 */
#include "render/EmbeddedFontFaces.h"

#include "app/EmbeddedResources.h"

namespace
{
    juce::Typeface::Ptr MakeFace (const char* identifier)
    {
        const EmbeddedResource font = FindEmbeddedResource (identifier);
        return juce::Typeface::createSystemTypefaceFor (font.data, size_t (font.size));
    }

    juce::Font FontOn (const juce::Typeface::Ptr& face)
    {
        // Without a face the text falls back to JUCE's default font.
        return face != nullptr ? juce::Font (face) : juce::Font();
    }
}

juce::Font EmbeddedFontFace0()
{
    static const juce::Typeface::Ptr face = MakeFace ("BebasNeueRegular_ttf");
    return FontOn (face);
}

juce::Font EmbeddedFontFace1()
{
    static const juce::Typeface::Ptr face = MakeFace ("OPTIMA_B_TTF");
    return FontOn (face);
}
