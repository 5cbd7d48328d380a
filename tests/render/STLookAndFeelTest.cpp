// The look-and-feel's faces from the font bundle: exact names only, the default face for every
// other name and for entries the archive lacks, and native alert windows.
#include "render/STLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
    juce::Typeface::Ptr FaceFor (STLookAndFeel& lf, const char* name)
    {
        return lf.getTypefaceForFont (juce::Font (name, 20.0f, juce::Font::plain));
    }

    float WidthOn (const juce::Typeface::Ptr& face, const char* text)
    {
        return juce::Font (face).withHeight (20.0f).getStringWidthFloat (text);
    }

    juce::Typeface::Ptr SystemFace (const char* path)
    {
        juce::MemoryBlock data;
        juce::File (path).loadFileAsData (data);
        return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    }
}

TEST (STLookAndFeel, BundleFacesAnswerTheirExactNames)
{
    UIFontBundle bundle;
    STLookAndFeel lf (bundle);
    const juce::Typeface::Ptr fallback = FaceFor (lf, "anything else");
    ASSERT_NE (fallback, nullptr);
#if ! JUCE_LINUX
    // JUCE has no native alert windows on Linux and answers false there whatever was asked.
    EXPECT_TRUE (lf.isUsingNativeAlertWindows());
#endif

    struct Case
    {
        const char* name;
        const char* source;  // the installed face the entry was made from, or null for the default
    } cases[] = {
        { "Optima", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf" },
        { "bebas", "/usr/share/fonts/opentype/bebas-neue/BebasNeue-Regular.otf" },
        { "Prosto-One", "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf" },
        { "Xolonium", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf" },
        { "optima", nullptr },
        { "Bebas", nullptr },
        { "", nullptr },
    };
    for (const Case& c : cases)
    {
        const juce::Typeface::Ptr face = FaceFor (lf, c.name);
        ASSERT_NE (face, nullptr) << c.name;
        if (c.source == nullptr)
        {
            EXPECT_EQ (face, fallback) << c.name;
            continue;
        }
        EXPECT_NE (face, fallback) << c.name;
        EXPECT_NE (dynamic_cast<juce::CustomTypeface*> (face.get()), nullptr) << c.name;
        // The stored outlines keep the source face's advances.
        EXPECT_NEAR (WidthOn (face, "Strandel 0.75"), WidthOn (SystemFace (c.source), "Strandel 0.75"), 0.5) << c.name;
    }
}

TEST (STLookAndFeel, MissingEntriesAnswerTheDefaultFace)
{
    // An archive with only an unrelated entry, and one that is no archive at all.
    juce::MemoryBlock zip;
    {
        juce::ZipFile::Builder builder;
        builder.addEntry (new juce::MemoryInputStream ("not a face", 10, true), 9, "optima.txt", juce::Time());
        juce::MemoryOutputStream out (zip, false);
        ASSERT_TRUE (builder.writeToStream (out, nullptr));
    }
    const char garbage[] = "PK garbage";
    for (auto [data, size] : { std::pair<const void*, size_t> { zip.getData(), zip.getSize() }, { garbage, sizeof garbage } })
    {
        UIFontBundle bundle (data, size);
        STLookAndFeel lf (bundle);
        const juce::Typeface::Ptr fallback = FaceFor (lf, "anything else");
        for (const char* name : { "bebas", "Optima", "Prosto-One", "Xolonium" })
            EXPECT_EQ (FaceFor (lf, name), fallback) << name;
    }
}
