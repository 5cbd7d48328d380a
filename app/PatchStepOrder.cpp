/*
 * Lists a folder's patches in a fixed order and wraps steps around that list.
 */
#include "app/PatchStepOrder.h"
#include "modules/framework/FolderWalk.h"

juce::Array<juce::File> SortedPatches(const juce::File& folder)
{
    juce::Array<juce::File> found;
    // Folders are included because a patch can be one.
    if (folder.isDirectory())
        for (const auto& entry : WalkFolder(folder, "*.patch", juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
            found.add(entry.getFile());
    struct ByPath
    {
        static int compareElements(const juce::File& a, const juce::File& b)
        {
            return a.getFullPathName().compareIgnoreCase(b.getFullPathName());
        }
    } order;
    // Paths differing only in case keep the order of the walk.
    found.sort(order, true);
    return found;
}

// With 5 entries, a step of 2 from index 4 gives 6 % 5 = 1, and -1 from index 0 gives -1 + 5 = 4.
int64_t SteppedPatchIndex(int64_t at, int64_t step, int64_t count)
{
    if (count <= 0)
        return -1;
    // Both terms are reduced first, so no sum can overflow.
    return ((at % count + step % count) % count + count) % count;
}
