// Writes the look-and-feel's font archive at build time: each TrueType or OpenType file is copied
// into JUCE's CustomTypeface stream format under the entry name the program reads, other files
// (the faces' licences) go in as they are; every entry is deflated.
// Usage: MakeFontBundle OUTPUT.zip ENTRY=FILE...
#include <juce_graphics/juce_graphics.h>

#include <iostream>

namespace
{
    // Basic Latin through Latin Extended-A: every character the program's texts use.
    constexpr juce::juce_wchar firstCharacter = 32;
    constexpr int characterCount = 0x180 - 32;

    bool IsFontFile (const juce::File& file)
    {
        return file.hasFileExtension ("ttf;otf");
    }

    std::unique_ptr<juce::MemoryBlock> TypefaceStream (const juce::File& file)
    {
        juce::MemoryBlock fontData;
        if (! file.loadFileAsData (fontData))
            return nullptr;
        const juce::Typeface::Ptr source = juce::Typeface::createSystemTypefaceFor (fontData.getData(), fontData.getSize());
        if (source == nullptr)
            return nullptr;
        juce::CustomTypeface copy;
        copy.setCharacteristics ({}, source->getAscent(), false, false, ' ');
        copy.addGlyphsFromOtherTypeface (*source, firstCharacter, characterCount);
        auto stream = std::make_unique<juce::MemoryBlock>();
        juce::MemoryOutputStream out (*stream, false);
        if (! copy.writeToStream (out))
            return nullptr;
        out.flush();
        return stream;
    }
}

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "Usage: MakeFontBundle OUTPUT.zip ENTRY=FILE...\n";
        return 2;
    }
    juce::ZipFile::Builder builder;
    for (int i = 2; i < argc; ++i)
    {
        const juce::String argument (argv[i]);
        const juce::String entry = argument.upToFirstOccurrenceOf ("=", false, false);
        const juce::File file (argument.fromFirstOccurrenceOf ("=", false, false));
        juce::MemoryBlock bytes;
        if (IsFontFile (file))
        {
            const auto stream = TypefaceStream (file);
            if (stream == nullptr)
            {
                std::cerr << "Cannot read the font " << file.getFullPathName() << "\n";
                return 1;
            }
            bytes = *stream;
        }
        else if (! file.loadFileAsData (bytes))
        {
            std::cerr << "Cannot read " << file.getFullPathName() << "\n";
            return 1;
        }
        builder.addEntry (new juce::MemoryInputStream (bytes, true), 9, entry, juce::Time (2000, 0, 1, 0, 0));
    }
    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    output.deleteFile();
    juce::FileOutputStream out (output);
    if (! out.openedOk() || ! builder.writeToStream (out, nullptr))
    {
        std::cerr << "Cannot write " << output.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
