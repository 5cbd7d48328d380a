/*
 * Puts new contents in place only once they have been written and flushed without error, after
 * checking that the path is local and its folder exists.
 */
#include "modules/framework/SafeFileWriter.h"
#include "platform/Paths.h"

#include <juce_core/juce_core.h>

bool ReplaceFileContents(const std::string& path, const void* data, std::size_t size)
{
    if (! strandel::paths::IsLocalAbsolutePath(path))
        return false;
    const juce::File target(path);
    if (target.isDirectory() || ! target.getParentDirectory().isDirectory())
        return false;

    juce::TemporaryFile temporary(target, juce::TemporaryFile::useHiddenFile);
    {
        // The inner scope closes the stream before the rename, since some systems refuse to move
        // an open file.
        juce::FileOutputStream out(temporary.getFile());
        if (! out.openedOk())
            return false;
        if (size > 0 && ! out.write(data, size))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    // The temporary file is removed by its destructor when the rename did not happen.
    return temporary.overwriteTargetFileWithTemporary();
}
