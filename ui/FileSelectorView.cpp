/*
 * Fills a ListView with two directory listings, the parent of the current folder in pane 0 and the
 * folder itself in pane 1. Refresh reads both from disk, and the drawing and counting methods work
 * from those stored lists until a chosen folder triggers the next Refresh.
 */
#include "ui/FileSelectorView.h"

#include "render/Texture.h"
#include "ui/MainComponent.h"

namespace
{
    // Every entry directly inside the folder but hidden ones, by name. A folder that cannot be
    // read lists nothing.
    juce::Array<juce::File> ListEntries (const juce::File& folder)
    {
        juce::Array<juce::File> entries;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            if (! entry.getFile().getFileName().startsWithChar ('.'))
                entries.add (entry.getFile());
        struct ByName
        {
            static int compareElements (const juce::File& a, const juce::File& b)
            {
                // Natural order compares digit runs as numbers, so "Patch 2" comes before "Patch
                // 10".
                return a.getFileName().compareNatural (b.getFileName());
            }
        } order;
        entries.sort (order, true);
        return entries;
    }
}

FileSelectorView::FileSelectorView (ModuleAPI& parent, MainComponent& stack, const juce::File& folder)
    : ListView (parent, 1, true), pages (stack)
{
    Refresh (folder);
}

void FileSelectorView::Refresh (const juce::File& folder)
{
    current = folder;
    parentList = ListEntries (folder.getParentDirectory());
    folderList = ListEntries (folder);
}

const juce::Array<juce::File>* FileSelectorView::ListOf (int pane) const
{
    return pane == 0 ? &parentList : pane == 1 ? &folderList : nullptr;
}

int FileSelectorView::NumItems (int pane)
{
    const auto* list = ListOf (pane);
    return list != nullptr ? list->size() : 0;
}

bool FileSelectorView::DrawItem (Texture* row, int index, int pane)
{
    const auto* list = ListOf (pane);
    if (list == nullptr || index < 0 || index >= list->size())
        return false;
    const juce::File& entry = list->getReference (index);
    DrawCommandList& colour = row->GetList (0);
    if (entry == current)
        colour.ColouredRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.0f, Color (0xffaaaaaa));
    const juce::String name = entry.getFileName() + (entry.isDirectory() ? "/" : "");
    colour.ColouredText (name.toRawUTF8(), 0.0f, 0.0f, 1.0f, 1.0f, Color (0xffffffff));
    return true;
}

bool FileSelectorView::ItemChosen (int index, int pane)
{
    const auto* list = ListOf (pane);
    if (list == nullptr || index < 0 || index >= list->size())
        return true;
    // A copy, not a reference: Refresh replaces parentList before it has finished using its
    // argument, which would then refer to a destroyed element.
    const juce::File entry = list->getReference (index);
    if (pane == 0 && entry == current)
        Refresh (current.getParentDirectory());  // at the root the parent is the root itself
    else if (entry.isDirectory())
        Refresh (entry);
    else
    {
        // CloseView already asks for the close, so the answer is true; false would make Update
        // report it as well.
        pages.CloseView (this);
        return true;
    }
    // ListView caches row textures by index, so without this the rows would keep showing the
    // previous folder's names.
    ResetPanes();
    return true;
}
