#pragma once
// The pages that fill one member slot of a rack chain: pane 0 lists categories, pane 1 a
// category's content (plug-ins, built-in modules, discovered resource files, sub-categories),
// pane 2 an instrument's groups, a sub-category's plug-ins or a folder's content. Choosing a leaf
// queues its load into the slot and closes the page. The first page of a run also lists the
// resource folders in the background.

#include "scanner/DiscoverResources.h"
#include "ui/ListView.h"

#include <atomic>
#include <string>
#include <vector>

class RackLayoutNode;
class RenderComponent;
struct PluginListEntry;

struct SelectorItem
{
    std::string text;   // leading '!' characters are not drawn
    std::string value;  // a plug-in's file or identifier, a full path, "SCAN" or empty
    int justification = 1;
    int font = 1;
    bool folder = false;  // a folder row: opens its listing, never loads its path
};

class PluginSelectorView : public ListView, public DiscoverResourcesThread
{
public:
    PluginSelectorView(ModuleAPI& api, RenderComponent& owner, RackLayoutNode* node, int slotIndex);
    ~PluginSelectorView() override;

    int NumItems(int pane) override;
    bool DrawItem(Texture* row, int index, int pane) override;
    bool ItemChosen(int index, int pane) override;
    bool ItemHighlighted(int index, int pane) override { return UpdateCategory(index, pane); }
    bool UpdateCategory(int index, int pane);

    const std::vector<SelectorItem>& Pane(int pane) const;
    const std::string& CurrentCategory() const { return currentCategory; }

    // The process-wide flag that makes the first page of a run start its lister.
    static std::atomic<bool>& FirstSelector() noexcept;
    // Rows ascend by their text compared byte by byte.
    static void SortByText(std::vector<SelectorItem>& rows);

protected:
    bool OwnListerRunning() const { return isThreadRunning(); }

    ModuleAPI& api;
    RenderComponent& owner;
    RackLayoutNode* layoutNode = nullptr;
    // The chain's first module: the chain is found by it again when a row is chosen, since a
    // patch loaded while the page is open rebuilds the tree.
    int32_t chainModule = 0;
    int slotIndex = 1;
    int itemListKind = 2;
    int headerListKind = 2;
    std::vector<SelectorItem> panes[3];
    std::string currentCategory;

private:
    std::vector<SelectorItem>& PaneOf(int pane);
    // The pane's rows are drawn again on the next frame.
    void ResetRows(int pane);
    void LoadIntoSlot(const std::string& name);
    void AddPluginRows(std::vector<SelectorItem>& rows, int list);
    void AddCategoryRows(std::vector<SelectorItem>& rows, int list);
    bool ListFolder(const std::string& path, bool below);
    bool ChooseCategory(const std::string& text);
    bool ListResources(const char* category, const char* scanRow, ResourceKind kind, bool withExtension,
                       const char* message, bool busyMessage, bool messageSorted);
    bool ListLoops();
    bool ListGroups(const std::string& value);
    bool ChooseLeaf(const SelectorItem& item, int pane);
};

class HeaderPluginSelectorView : public PluginSelectorView
{
public:
    HeaderPluginSelectorView(ModuleAPI& api, RenderComponent& owner, RackLayoutNode* node, int slotIndex);
};

class TonalPluginSelectorView : public PluginSelectorView
{
public:
    TonalPluginSelectorView(ModuleAPI& api, RenderComponent& owner, RackLayoutNode* node, int slotIndex);
};
