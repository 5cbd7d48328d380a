#pragma once
// The page on which the user picks the patch to play: pane 0 lists the built-in patches, the
// patch files and folders of the patch folder and the import entry; pane 1 a category's content;
// pane 2 the patches of a sub-folder. Choosing a patch queues its load and closes the page; the
// arrow keys only preview the next pane.

#include "ui/ListView.h"

#include <memory>
#include <string>
#include <vector>

class FileTree;
class RenderComponent;

struct BrowserItem
{
    std::string text;
    bool folder = false;  // only changes how the row is drawn
};

class PatchSelectorView : public ListView
{
public:
    PatchSelectorView(ModuleAPI& api, RenderComponent& owner);
    ~PatchSelectorView() override;

    int NumItems(int pane) override;
    bool DrawItem(Texture* row, int index, int pane) override;
    bool ItemChosen(int index, int pane) override;
    bool ItemHighlighted(int index, int pane) override;
    int FindItemByLetter(int pane, int from, int letter) override;
    bool UpdatePane(const Sprite& paneSprite, MouseState& pointer, ListPane& pane, int p) override;

    void RebuildCategories(bool preselect);
    bool ListCategory(const std::string& category, bool preselect);
    bool ListSubfolder(const std::string& name, bool preselect);

    const std::vector<BrowserItem>& Pane(int pane) const { return lists[pane]; }
    const std::string& ChosenCategory() const { return category; }
    const std::string& ChosenSubfolder() const { return subfolder; }

private:
    // The current patch's first path component below folder (relative to the patch folder);
    // empty when it lies elsewhere.
    std::string CurrentComponentBelow(const std::string& folder) const;
    bool HoldsPatches(FileTree& folder, const std::string& name) const;
    void Queue(int kind, const std::string& text);

    ModuleAPI& api;
    RenderComponent& owner;
    std::unique_ptr<FileTree> patchFolder;
    std::string importFolder;
    std::vector<BrowserItem> lists[3];
    std::string category, subfolder;
};
