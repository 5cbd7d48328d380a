/*
 * Opens typefaces by name from a zip archive held in memory, by default the one compiled into the
 * program.
 */
#include "render/UIFontBundle.h"

#include "app/EmbeddedResources.h"

namespace
{
    EmbeddedResource Archive() { return FindEmbeddedResource ("ui_fonts_zip"); }
}

UIFontBundle::UIFontBundle() : UIFontBundle (Archive().data, size_t (Archive().size)) {}

UIFontBundle::UIFontBundle (const void* archiveBytes, size_t size)
    : archiveStream (archiveBytes, size, false), archive (archiveStream)
{
}

std::unique_ptr<juce::InputStream> UIFontBundle::OpenEntry (const juce::String& name)
{
    const juce::ZipFile::ZipEntry* entry = archive.getEntry (name, false);
    if (entry == nullptr)
        return nullptr;
    // JUCE hands over a raw pointer that the caller must delete, so it is wrapped at once.
    return std::unique_ptr<juce::InputStream> (archive.createStreamForEntry (*entry));
}
