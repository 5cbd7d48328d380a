#pragma once
// A read-only list of the plug-ins the system knows, under a header for each kind: trackers,
// MIDI machines, synths and audio effects. A plug-in of two kinds shows once, under the first.

#include "ui/ListView.h"

#include <juce_audio_processors/juce_audio_processors.h>

class StrandelInterface;

class PluginBrowserView : public ListView
{
public:
    PluginBrowserView (ModuleAPI& parent, StrandelInterface& itf);

    int NumItems (int pane) override { return pane == 0 ? entries.size() : 0; }
    bool DrawItem (Texture* row, int index, int pane) override;
    bool ItemChosen (int, int) override { return true; }
    bool ItemHighlighted (int, int) override { return true; }

    const juce::Array<juce::PluginDescription>& GetEntries() const { return entries; }
    static bool IsHeader (const juce::PluginDescription& entry);

private:
    juce::KnownPluginList list;
    juce::Array<juce::PluginDescription> entries;
};
