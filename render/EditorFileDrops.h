#pragma once
// Files dropped on the editor: patches (".patch", ".opatch") load as patches; anything else loads
// as a module at the fifth place of the chain that holds rack slot 5's module.

#include <juce_core/juce_core.h>

class ModuleAPI;
class StrandelInterface;

namespace EditorFileDrops
{
    // True when one of the files has exactly the extension ".patch" or ".opatch" (letter case
    // counts here) or is one the host API can import.
    bool IsInterested (ModuleAPI& host, const juce::StringArray& files);
    // One command per file, in the order given; it never waits for the player lock. A non-patch
    // file's command loads nothing when, as it runs, no chain holds slot 5's module.
    void Drop (StrandelInterface& itf, const juce::StringArray& files);
}
