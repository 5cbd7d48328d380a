/*
 * Both entry points lead to Unpack, which walks the ZIP's entries in order, checks each target
 * path and hands files to CopyEntry. One byte budget runs through all the copies. A refused entry
 * or a failed copy clears the overall result and the walk goes on; an entry that cannot be opened,
 * a parent folder that cannot be made or a reached limit ends it at once. Files written before
 * that stay in the folder.
 */
#include "modules/framework/PackUnpacker.h"

#include "modules/framework/DownloadSafety.h"

namespace
{
// True when a level between folder and file's parent is a link (a pack could otherwise write
// through one left by an earlier pack or by the user).
bool PassesThroughLink(const juce::File& folder, const juce::File& file)
{
    // Climbs from file's parent towards folder and stops there, so folder itself may be a link.
    for (auto level = file.getParentDirectory(); level != folder && level.isAChildOf(folder);
         level = level.getParentDirectory())
        if (level.isSymbolicLink())
            return true;
    return false;
}

enum class Copy { done, failed, limitReached };

// Copies the entry's bytes into target, counting them against budget; a partial file is removed.
Copy CopyEntry(juce::InputStream& in, const juce::File& target, int64_t expectedSize, int64_t& budget)
{
    // The old file goes first because a JUCE output stream on an existing file starts at its end
    // and would append.
    if (target.exists() && ! target.deleteFile())
        return Copy::failed;
    Copy result = Copy::done;
    int64_t copied = 0;
    {
        // The enclosing block closes this stream before a partial file is deleted below.
        juce::FileOutputStream out(target);
        if (! out.openedOk())
            return Copy::failed;
        juce::HeapBlock<char> buffer(65536);
        while (! in.isExhausted())
        {
            const int n = in.read(buffer, 65536);
            if (n <= 0)
                break;
            // Tested before the write, so the limit is never overshot: with 100 bytes left, a
            // block of 101 is dropped whole.
            if (n > budget)
            {
                result = Copy::limitReached;
                break;
            }
            budget -= n;
            copied += n;
            if (! out.write(buffer, size_t(n)))
            {
                result = Copy::failed;
                break;
            }
        }
        // Flushed first, so that an error in writing the buffered rest shows in getStatus below.
        out.flush();
        if (result == Copy::done && (copied != expectedSize || out.getStatus().failed()))
            result = Copy::failed; // truncated or lying archive
    }
    if (result != Copy::done)
        target.deleteFile();
    return result;
}

bool Unpack(juce::ZipFile& zip, const juce::File& folder, const UnpackLimits& limits, juce::StringArray* refused)
{
    // Folder and link entries count towards maxEntries too.
    if (zip.getNumEntries() > limits.maxEntries || ! folder.createDirectory())
        return false;
    bool whole = true;
    int64_t budget = limits.maxBytes;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry(i);
        if (entry == nullptr)
            return false;
        // Backslashes are turned first, so the checks below and the target path see one form of
        // the name.
        const auto name = entry->filename.replaceCharacter('\\', '/');
        if (name.isEmpty() || entry->isSymbolicLink)
            continue; // links are never created
        const auto target = folder.getChildFile(name);
        if (! strandel::downloads::IsSafeEntryName(name.toStdString()) || ! target.isAChildOf(folder)
            || PassesThroughLink(folder, target))
        {
            if (refused != nullptr)
                refused->add(name);
            whole = false;
            continue;
        }
        if (name.endsWithChar('/'))
        {
            // createDirectory stands before whole, so it still runs after an earlier entry has
            // failed.
            whole = target.createDirectory().wasOk() && whole;
            continue;
        }
        std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(i));
        if (in == nullptr || ! target.getParentDirectory().createDirectory())
            return false;
        const auto copy = CopyEntry(*in, target, entry->uncompressedSize, budget);
        if (copy == Copy::limitReached)
            return false;
        whole = copy == Copy::done && whole;
    }
    return whole;
}
} // namespace

bool UnpackPack(juce::InputStream* zipData, const juce::File& folder, const UnpackLimits& limits,
                juce::StringArray* refused)
{
    if (zipData == nullptr)
        return false;
    // With false the ZipFile does not own the stream: the file overload passes one that lives on
    // its stack.
    juce::ZipFile zip(zipData, false);
    // An archive without entries counts as a failure, and folder is not created for it.
    return zip.getNumEntries() > 0 && Unpack(zip, folder, limits, refused);
}

bool UnpackPack(const juce::File& zipFile, const juce::File& folder, const UnpackLimits& limits,
                juce::StringArray* refused)
{
    juce::FileInputStream in(zipFile);
    return in.openedOk() && UnpackPack(&in, folder, limits, refused);
}
