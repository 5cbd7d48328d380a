/*
 * Unpacks the patch archive embedded in the program into a folder, overwriting files of the same
 * name.
 */
#include "ui/FactoryContent.h"

#include "app/EmbeddedResources.h"

bool UnpackFactoryContent (const juce::File& patchesFolder)
{
    const EmbeddedResource archive = FindEmbeddedResource ("Factory_zip");
    if (archive.data == nullptr || archive.size <= 0)
        return false;
    // With false the stream reads the embedded bytes in place instead of copying them.
    juce::MemoryInputStream stream (archive.data, (size_t) archive.size, false);
    juce::ZipFile zip (stream);
    if (zip.getNumEntries() == 0)
        return false;
    // JUCE refuses entries whose path leaves the target folder.
    return zip.uncompressTo (patchesFolder, true).wasOk();
}
