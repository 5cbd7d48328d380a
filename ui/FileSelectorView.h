#pragma once
// A list page for walking the file system from a folder: the left pane lists the current folder's
// parent (the current folder highlighted), the right arrow reaches the current folder's own
// entries. Choosing a folder walks into it; choosing a file closes the page.

#include "ui/ListView.h"

#include <juce_core/juce_core.h>

class MainComponent;

class FileSelectorView : public ListView
{
public:
    FileSelectorView (ModuleAPI& parent, MainComponent& pages, const juce::File& folder);

    int NumItems (int pane) override;
    bool DrawItem (Texture* row, int index, int pane) override;
    bool ItemChosen (int index, int pane) override;

    const juce::File& GetCurrentFolder() const { return current; }
    const juce::Array<juce::File>& GetParentList() const { return parentList; }
    const juce::Array<juce::File>& GetFolderList() const { return folderList; }

private:
    void Refresh (const juce::File& folder);
    const juce::Array<juce::File>* ListOf (int pane) const;

    MainComponent& pages;
    juce::File current;
    juce::Array<juce::File> parentList;
    juce::Array<juce::File> folderList;
};
