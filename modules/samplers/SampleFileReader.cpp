/*
 * Turns a region's sample path into a file, correcting letter case one folder at a time, and opens
 * that file with a reader chosen by its extension or, without one, by trying the formats in turn.
 */
#include "modules/samplers/SampleFileReader.h"

#include "platform/Paths.h"

namespace
{
// Recurses up to the root, whose parent is itself, then matches names on the way back down. A name
// with no match comes back unchanged, so the caller gets a missing file.
juce::File MatchIgnoringCase(const juce::File& file)
{
    if (file.exists())
        return file;
    const juce::File parent = file.getParentDirectory();
    if (parent == file)
        return file;
    const juce::File matchedParent = MatchIgnoringCase(parent);
    const juce::String name = file.getFileName();
    if (matchedParent.getChildFile(name).exists() || !matchedParent.isDirectory())
        return matchedParent.getChildFile(name);
    for (const auto& entry : juce::RangedDirectoryIterator(matchedParent, false, "*",
                                                           juce::File::findFilesAndDirectories))
        if (entry.getFile().getFileName().equalsIgnoreCase(name))
            return entry.getFile();
    return matchedParent.getChildFile(name);
}
} // namespace

juce::File ResolveSampleFile(const std::string& path, const juce::File& folder)
{
    const juce::String text = juce::String::fromUTF8(path.c_str());
    const juce::File file = strandel::paths::IsAbsolutePath(path) ? juce::File(text) : folder.getChildFile(text);
    return MatchIgnoringCase(file);
}

juce::AudioFormatReader* CreateSampleReader(juce::AudioFormatManager& formats, const juce::File& file)
{
    if (!file.existsAsFile())
        return nullptr;
    if (file.getFileExtension().isNotEmpty())
        return formats.createReaderFor(file);
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        juce::AudioFormat* format = formats.getKnownFormat(i);
        if (format->getFileExtensions().contains(".mp3", true))
            continue;
        // Each format gets a fresh stream, since a failed attempt may have moved the read
        // position.
        auto stream = std::make_unique<juce::FileInputStream>(file);
        if (!stream->openedOk())
            return nullptr;
        if (juce::AudioFormatReader* reader = format->createReaderFor(stream.get(), false))
        {
            // The reader owns the stream from here on; without the release it would be deleted
            // twice.
            stream.release();
            return reader;
        }
    }
    return nullptr;
}
