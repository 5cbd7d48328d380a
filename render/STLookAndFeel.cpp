/*
 * Loads four typefaces from the font bundle once, at construction, and afterwards answers JUCE's
 * font requests from these members without opening the bundle again.
 */
#include "render/STLookAndFeel.h"

namespace
{
    // A missing or unreadable entry leaves the name on the default face.
    juce::Typeface::Ptr ReadFace (UIFontBundle& bundle, const char* entryName)
    {
        const std::unique_ptr<juce::InputStream> stream = bundle.OpenEntry (entryName);
        if (stream == nullptr)
            return nullptr;
        // The typeface reads its data while it is constructed, so the stream may close on return.
        // A face without a positive ascent counts as unreadable and is dropped.
        juce::Typeface::Ptr face (new juce::CustomTypeface (*stream));
        return face->getAscent() > 0.0f ? face : nullptr;
    }
}

STLookAndFeel::STLookAndFeel (UIFontBundle& bundle)
{
    setUsingNativeAlertWindows (true);
    bebasFace = ReadFace (bundle, "bebasneue.font");
    prostoFace = ReadFace (bundle, "prosto-one.font");
    xoloniumFace = ReadFace (bundle, "xolonium.font");
    optimaFace = ReadFace (bundle, "optima.font");
    defaultFace = juce::Font().getTypefacePtr();
}

STLookAndFeel::~STLookAndFeel()
{
    bebasFace = prostoFace = xoloniumFace = optimaFace = defaultFace = nullptr;
}

juce::Typeface::Ptr STLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    const juce::String name = font.getTypefaceName();
    const std::pair<const char*, juce::Typeface::Ptr*> faces[] = {
        { "bebas", &bebasFace }, { "Optima", &optimaFace }, { "Prosto-One", &prostoFace }, { "Xolonium", &xoloniumFace }
    };
    for (const auto& [faceName, face] : faces)
        if (name == faceName)
            return *face != nullptr ? *face : defaultFace;
    return defaultFace;
}
