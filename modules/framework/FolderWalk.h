#pragma once
// The walk through a folder tree that comes from outside (plug-in results, instruments, patches):
// links are followed, but never into a folder the walk has already been through, so a link cycle
// ("a -> .") ends the branch instead of hanging the walk; a dangling link is no folder.

#include <juce_core/juce_core.h>

inline juce::RangedDirectoryIterator WalkFolder(const juce::File& folder, const juce::String& pattern,
                                                int whatToLookFor)
{
    return juce::RangedDirectoryIterator(folder, true, pattern, whatToLookFor, juce::File::FollowSymlinks::noCycles);
}
