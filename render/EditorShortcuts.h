#pragma once
// The editor's global shortcuts, offered every key press before the pages see it: Ctrl with L, N,
// S and Q (load, clear, save the patch; quit the standalone program) and F1 to F12, which play the
// recordings of the data folder's "Recordings" folder as the input.

#include "render/KeyEvent.h"

#include <juce_core/juce_core.h>

#include <vector>

class StrandelInterface;

namespace EditorShortcuts
{
    // The command modifier alone (control here): shift or alt with it is no shortcut.
    constexpr int32_t commandModifier = 2;

    // True when the key was one of the shortcuts (an F key without its recording included).
    bool Run (StrandelInterface& itf, const KeyEvent& key);

    // The ".wav" files, then ".mp3", then ".aif", each group in the folder's listing order, not
    // looking into sub-folders.
    std::vector<juce::File> ListRecordings (const juce::File& folder);
}
