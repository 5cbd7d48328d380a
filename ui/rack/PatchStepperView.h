#pragma once
// Shows where MIDI patch stepping will land while the engine holds a stepping offset: every patch
// of the product's patch folder, in the order the load command steps through them, with the
// target highlighted. It closes itself when the offset is back to 0 or another patch is loaded;
// a click on a row loads that patch.

#include "ui/ListView.h"

#include <cstdint>
#include <string>
#include <vector>

class PatchStepperView : public ListView
{
public:
    explicit PatchStepperView (ModuleAPI& canvas);

    bool DrawItem (Texture* row, int index, int pane) override;
    bool ItemChosen (int index, int pane) override;
    bool UpdatePane (const Sprite& paneSprite, MouseState& pointer, ListPane& pane, int paneIndex) override;
    int NumItems (int pane) override;

    // Highlights the entry the offset lands on, counted from the current entry, and centres it.
    void SelectStep (int64_t offset);

    const std::vector<std::string>& GetEntries() const { return entries; }
    const std::string& GetHighlighted() const { return highlighted; }
    int GetTarget() const { return target; }

private:
    std::vector<std::string> entries;
    std::string currentEntry;
    std::string highlighted;
    int32_t steppingOffset = 0;
    std::string patchName;
    int32_t currentIndex = -1;  // -1 for a patch outside the folder, as the load command counts
    int target = -1;
    bool centrePending = false;
};
