/*
 * Lists the patches of the product's folder and marks the one a pending step offset leads to. The
 * constructor takes a snapshot of the loaded patch's path, the listing and the offset. SelectStep
 * turns an offset into a target index, which DrawItem paints and UpdatePane scrolls to. UpdatePane
 * also compares the canvas's path and offset with that snapshot, and its false return is what ends
 * the page.
 */
#include "ui/rack/PatchStepperView.h"

#include "app/PatchStepOrder.h"
#include "app/StrandelInterface.h"
#include "app/UserDataFolder.h"
#include "modules/framework/ModuleAPI.h"
#include "render/DrawCommandList.h"
#include "render/Texture.h"

#include <algorithm>

namespace
{
constexpr int rowsPane = 1;
}

PatchStepperView::PatchStepperView (ModuleAPI& canvas) : ListView (canvas, 3, true)
{
    patchName = canvas.GetCurrentPatch().currentPatchPath;
    const juce::File folder (juce::String::fromUTF8 (GetUserDataFolder ("Patches/" + canvas.GetProductName()).c_str()));
    // A juce::File built from a relative path asserts in debug builds, so any name that is not an
    // absolute path becomes an empty File, which existsAsFile rejects.
    const juce::File current (juce::File::isAbsolutePath (juce::String::fromUTF8 (patchName.c_str()))
                                  ? juce::File (juce::String::fromUTF8 (patchName.c_str()))
                                  : juce::File());
    if (current.existsAsFile() && current.isAChildOf (folder))
        currentEntry = current.getRelativePathFrom (folder).toStdString();

    // The load command's own listing and rule, so the highlight is where the step lands.
    const auto list = SortedPatches (folder);
    entries.reserve ((size_t) list.size());
    for (int i = 0; i < list.size(); ++i)
    {
        if (! patchName.empty() && list[i] == current)
            currentIndex = i;
        entries.push_back (list[i].getRelativePathFrom (folder).toStdString());
    }

    steppingOffset = canvas.GetStepperFlag();
    SelectStep (steppingOffset);
    // currentIndex may still be -1 here, which is no row, so the selection then starts at row 0.
    selectedIndex = std::max (currentIndex, 0);
}

void PatchStepperView::SelectStep (int64_t offset)
{
    const int64_t count = (int64_t) entries.size();
    // With no entries, target -1 matches no row in DrawItem and holds back the centring in
    // UpdatePane.
    if (count == 0)
    {
        target = -1;
        highlighted.clear();
        return;
    }
    // The result indexes entries directly, so it must lie between 0 and count - 1.
    target = (int) SteppedPatchIndex (currentIndex, offset, count);
    highlighted = entries[(size_t) target];
    centrePending = true;
}

int PatchStepperView::NumItems (int pane) { return pane == rowsPane ? (int) entries.size() : 0; }

bool PatchStepperView::DrawItem (Texture* row, int index, int pane)
{
    if (pane != rowsPane || index < 0 || index >= (int) entries.size())
        return false;
    DrawCommandList& list = row->GetList (0);
    const std::string& entry = entries[(size_t) index];
    if (index == target)
    {
        list.ColouredRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.0f, Color (0xffaaaaaa));
        list.SetColour (Color (0xff000000));
    }
    else
        list.SetColour (Color (0xffffffff));
    list.Text (entry.c_str(), 0.0f, 0.0f, 1.0f, 1.0f, 1, 0);
    return true;
}

bool PatchStepperView::ItemChosen (int index, int pane)
{
    if (pane == rowsPane && index >= 0 && index < (int) entries.size())
    {
        const std::string& entry = entries[(size_t) index];
        // The length test comes first because size() - 6 is unsigned and would wrap round for a
        // shorter name: "a.patch" has 7 characters and is compared from position 1, "a.txt" has 5
        // and is ignored.
        if (entry.size() >= 6 && entry.compare (entry.size() - 6, 6, ".patch") == 0)
            GetCanvas()->RunCommand (0, 3, entry);
    }
    return false;
}

bool PatchStepperView::UpdatePane (const Sprite& paneSprite, MouseState& pointer, ListPane& pane, int paneIndex)
{
    ModuleAPI& canvas = *GetCanvas();
    if (canvas.GetCurrentPatch().currentPatchPath != patchName)
        return false;
    const bool result = ListView::UpdatePane (paneSprite, pointer, pane, paneIndex);
    const int offset = canvas.GetStepperFlag();
    if (offset == 0)
        return false;
    if (offset != steppingOffset)
    {
        SelectStep (offset);
        steppingOffset = offset;
        ResetPanes();
    }
    // Positions fall as the list moves down: with 20 visible rows and target 50 the position is 10
    // - 50 = -40, before clamping to the scroller's range. Clearing the flag makes this happen
    // once per target, so later scrolling by the user is kept.
    if (paneIndex == rowsPane && centrePending && target >= 0)
    {
        // The base places a new pane on the keyboard selection; the target is what matters here.
        pane.scroller.SetPosition (std::clamp ((double) (VisibleRows() / 2 - target), pane.scroller.low, pane.scroller.high));
        centrePending = false;
    }
    return result;
}
