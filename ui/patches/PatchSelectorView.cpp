/*
 * Fills the three columns of the patch browser from the patch folder and turns a chosen row into a
 * queued command. Data flows left to right: RebuildCategories fills column 0, ListCategory column
 * 1 and ListSubfolder column 2, each emptying the columns to its right that its rows would no
 * longer match. The members category and subfolder hold the path to the shown rows; the listing
 * methods read category but leave setting it to their caller, so it must be set before they run.
 * ItemChosen queues a load or opens a folder, while ItemHighlighted only refills the later
 * columns.
 */
#include "ui/patches/PatchSelectorView.h"

#include "app/UserDataFolder.h"
#include "modules/framework/DataFiles.h"
#include "modules/framework/FileTree.h"
#include "app/StrandelInterface.h"
#include "modules/framework/ModuleAPI.h"
#include "platform/Paths.h"
#include "render/Texture.h"

#include <juce_core/juce_core.h>

namespace
{
    bool EndsWithIgnoringCase(const std::string& text, const char* suffix)
    {
        return juce::String::fromUTF8(text.c_str()).endsWithIgnoreCase(suffix);
    }

    // Matches the whole name, case included. ItemChosen asks this before it looks in the patch
    // folder, so a folder bearing one of these names is not opened but loaded as a built-in.
    bool IsBuiltIn(const std::string& text)
    {
        for (const char* name : { "CORVANE MINI", "STRANDEL MINI", "STRANDEL HEX MINI", "INTRODUCTION", "HALVARD AMP" })
            if (text == name)
                return true;
        return false;
    }

    // The import entry is known by its text alone, in ListCategory and in ItemChosen, so the row
    // and both comparisons must keep using this one constant.
    constexpr const char* importRow = "STRANDEL 2 IMPORT";
}

PatchSelectorView::PatchSelectorView(ModuleAPI& moduleApi, RenderComponent& pages)
    : ListView(moduleApi, 3, true), api(moduleApi), owner(pages), patchFolder(moduleApi.OpenPatchFolder()),
      importFolder(GetUserDataFolder("Patches"))
{
    // Has to follow the initialisers, as it lists patchFolder; true also moves the selection to
    // the patch now loaded.
    RebuildCategories(true);
}

PatchSelectorView::~PatchSelectorView() = default;

// This page uses two kinds: 2 with an empty text for a new patch, 3 with a name or path to load.
void PatchSelectorView::Queue(int kind, const std::string& text) { api.RunCommand(0, kind, text); }

// With the current patch "Bass/Deep/Sub.patch", an empty folder gives "Bass", "Bass" gives "Deep"
// and "Bass/Deep" gives "Sub.patch". Each listing method compares its rows with the result to find
// the one to preselect.
std::string PatchSelectorView::CurrentComponentBelow(const std::string& folder) const
{
    if (patchFolder == nullptr)
        return {};
    std::string name = api.GetCurrentPatch().currentPatchPath;
    // Names loaded from this page are relative to the patch folder.
    if (! name.empty() && ! strandel::paths::IsAbsolutePath(name))
        name = patchFolder->GetFullPath() + "/" + name;
    std::string relative;
    const std::string dataFolder = patchFolder->GetRelativePath() + (folder.empty() ? "" : "/" + folder);
    if (! GetRelativeDataPath(dataFolder, name, relative))
        return {};
    // Without a slash find returns npos, and substr then keeps the whole string: the patch file's
    // own name.
    return relative.substr(0, relative.find('/'));
}

// A folder that cannot be opened counts as holding no patches, so the lists leave it out.
bool PatchSelectorView::HoldsPatches(FileTree& folder, const std::string& name) const
{
    FileTree* inner = folder.OpenFolder(name);
    std::vector<std::string> found;
    return inner != nullptr && inner->ListFiles(found, true, "*.patch") > 0;
}

void PatchSelectorView::RebuildCategories(bool preselect)
{
    for (auto& l : lists)
        l.clear();
    auto& rows = lists[0];
    rows = { { "NEW PATCH" }, { "INTRODUCTION" } };
    const int edition = api.GetHostInfo().instrumentCode;
    if (edition == 10)
        rows.push_back({ "STRANDEL MINI" });
    else if (edition == 30)
        rows.push_back({ "CORVANE MINI" });
    rows.push_back({});
    if (patchFolder != nullptr)
    {
        std::vector<std::string> names;
        patchFolder->ListFiles(names, false, "*");
        const std::string current = preselect ? CurrentComponentBelow({}) : std::string();
        for (const auto& name : names)
        {
            // The suffix is tested before the folder check, so only names without it cost a look
            // inside the folder.
            if (EndsWithIgnoringCase(name, ".patch"))
                rows.push_back({ name, false });
            else if (patchFolder->IsFolder(name) && HoldsPatches(*patchFolder, name))
                rows.push_back({ name, true });
            else
                continue;
            if (preselect && ! current.empty() && name == current)
            {
                // Must precede ListCategory: with preselect on, that goes on to ListSubfolder,
                // which builds its path from category.
                category = name;
                selectedPane = 0;
                // The row just added is the last one, so the fixed rows are counted too. For
                // edition 10 these take 0 to 3, the blank one included, and the first folder gets
                // index 4. The selection is set before ListCategory, which may move it further
                // right.
                selectedIndex = (int) rows.size() - 1;
                ListCategory(name, true);
            }
        }
    }
    if (edition == 10)
    {
        rows.push_back({});
        rows.push_back({ importRow });
    }
}

// Returns true when the name could be listed, even if the column ends up empty. It does not store
// the name in category; callers do that first.
bool PatchSelectorView::ListCategory(const std::string& name, bool preselect)
{
    lists[2].clear();
    if (name.empty())
        return false;
    if (name == importRow)
    {
        lists[1].clear();
        const juce::File folder(juce::String::fromUTF8(importFolder.c_str()));
        // A missing import folder is no failure: the column just stays empty.
        if (folder.isDirectory())
            for (const auto& entry : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFiles,
                                                                   juce::File::FollowSymlinks::noCycles))
                lists[1].push_back({ entry.getFile().getFileName().toStdString(), true });
        return true;
    }
    // A name that is no folder (a patch file, or a folder gone since it was listed) lists nothing:
    // the previous category's rows must not stand for it.
    lists[1].clear();
    if (patchFolder == nullptr || ! patchFolder->IsFolder(name))
        return false;
    const std::string current = preselect ? CurrentComponentBelow(name) : std::string();
    FileTree* folder = patchFolder->OpenFolder(name);
    std::vector<std::string> names;
    if (folder != nullptr)
        folder->ListFiles(names, false, "*");
    for (const auto& entry : names)
    {
        if (EndsWithIgnoringCase(entry, ".patch"))
            lists[1].push_back({ entry, false });
        else if (folder->IsFolder(entry) && HoldsPatches(*folder, entry))
            lists[1].push_back({ entry, true });
        else
            continue;
        if (preselect && ! current.empty() && entry == current)
        {
            // Same order as in RebuildCategories: select here first, then let ListSubfolder move
            // the selection to pane 2 if it finds the current patch there. For a patch file it
            // returns false and the selection stays in pane 1.
            subfolder = entry;
            selectedPane = 1;
            selectedIndex = (int) lists[1].size() - 1;
            ListSubfolder(entry, true);
        }
    }
    return true;
}

// Lists category + "/" + name, so category must already name the parent folder. An empty name
// returns before column 2 is cleared.
bool PatchSelectorView::ListSubfolder(const std::string& name, bool preselect)
{
    if (name.empty())
        return false;
    lists[2].clear();
    if (patchFolder == nullptr || ! patchFolder->IsFolder(category + "/" + name))
        return false;
    const std::string current = preselect ? CurrentComponentBelow(category + "/" + name) : std::string();
    FileTree* outer = patchFolder->OpenFolder(category);
    FileTree* folder = outer != nullptr ? outer->OpenFolder(name) : nullptr;
    std::vector<std::string> names;
    if (folder != nullptr)
        folder->ListFiles(names, false, "*");
    for (const auto& entry : names)
    {
        // There is no fourth column, so deeper folders are skipped and every row here is a patch
        // file.
        if (! EndsWithIgnoringCase(entry, ".patch"))
            continue;
        lists[2].push_back({ entry, false });
        if (preselect && ! current.empty() && entry == current)
        {
            selectedPane = 2;
            selectedIndex = (int) lists[2].size() - 1;
        }
    }
    return true;
}

int PatchSelectorView::NumItems(int pane) { return pane >= 0 && pane < 3 ? (int) lists[pane].size() : 0; }

bool PatchSelectorView::DrawItem(Texture* row, int index, int pane)
{
    if (pane < 0 || pane > 2 || index < 0 || index >= (int) lists[pane].size())
        return false;
    const BrowserItem& item = lists[pane][(size_t) index];
    DrawCommandList& list = row->GetList(0);
    list.SetColour(Color(0xFFFFFFFF));
    // Folder rows and all of pane 2 use the full row height; other rows are inset by a tenth at
    // top and bottom.
    if (pane == 2 || item.folder)
        list.Text(item.text.c_str(), 0.0f, 0.0f, 1.0f, 1.0f, 1, 0);
    else
        list.Text(item.text.c_str(), 0.0f, 0.1f, 1.0f, 0.8f, 1, 0);
    return true;
}

// Returns true when a folder was opened and its column refilled, false once a load is queued or
// the row does not exist. The comma expressions queue the command first and then yield that false.
bool PatchSelectorView::ItemChosen(int index, int pane)
{
    if (pane < 0 || pane > 2 || index < 0 || index >= (int) lists[pane].size())
        return false;
    const std::string text = lists[pane][(size_t) index].text;
    if (pane == 0)
    {
        category = text;
        subfolder.clear();
        if (text == "NEW PATCH")
            return Queue(2, ""), false;
        if (IsBuiltIn(text))
            return Queue(3, text), false;
        // Top-level patch files; the separator names the patch folder itself (the default rack).
        if (text != importRow && patchFolder != nullptr && ! patchFolder->IsFolder(text) && patchFolder->Exists(text))
            return Queue(3, text), false;
        ListCategory(text, false);
        ResetPanes();
        return true;
    }
    if (pane == 1)
    {
        subfolder = text;
        if (EndsWithIgnoringCase(text, ".patch"))
            return Queue(3, category + "/" + text), false;
        // Imported files lie in importFolder, so the path is built from that and not from
        // category, which holds the entry's label. The test above does not catch them: "x.opatch"
        // ends in "opatch", not ".patch".
        if (EndsWithIgnoringCase(text, ".opatch"))
            return Queue(3, importFolder + "/" + text), false;
        ListSubfolder(text, false);
        ResetPanes();
        return true;
    }
    if (EndsWithIgnoringCase(text, ".patch"))
        Queue(3, category + "/" + subfolder + "/" + text);
    return false;
}

bool PatchSelectorView::UpdatePane(const Sprite& paneSprite, MouseState& pointer, ListPane& pane, int p)
{
    // The columns lie over the rack: each is laid on the base's dark pane texture first, so the
    // rack does not show through the names.
    if (paneSprite.texture != nullptr)
        GetCanvas()->DrawSprite(paneSprite, paneSprite.texture, 0.0f, 0.0f);
    return ListView::UpdatePane(paneSprite, pointer, pane, p);
}

// Stores the names and fills the next columns as a choice would, but queues nothing. Pane 2 has no
// column after it, so there is nothing to preview.
bool PatchSelectorView::ItemHighlighted(int index, int pane)
{
    if (pane < 0 || pane > 1 || index < 0 || index >= (int) lists[pane].size())
        return true;
    const std::string text = lists[pane][(size_t) index].text;
    if (pane == 0)
    {
        category = text;
        subfolder.clear();
        // Cleared here because ListCategory returns early on the empty name of a separator row and
        // would leave the previous category's files in column 1.
        lists[1].clear();
        lists[2].clear();
        ListCategory(text, false);
        // The rows behind these panes have changed, so their slots go to -1, which is no row
        // index. Pane 0 keeps its list and its slots.
        for (int p : { 1, 2 })
            std::fill(std::begin(panes[p].itemSlots), std::end(panes[p].itemSlots), -1);
        return true;
    }
    subfolder = text;
    lists[2].clear();
    ListSubfolder(text, false);
    std::fill(std::begin(panes[2].itemSlots), std::end(panes[2].itemSlots), -1);
    return true;
}

// Searches forward from the row after from, then wraps to the top. With five rows and from 2 it
// tries 3, 4, 0, 1, and never 2 itself; from -1 covers all rows in the first loop. The letter must
// be upper case, as only the row's side is converted.
int PatchSelectorView::FindItemByLetter(int pane, int from, int letter)
{
    if (pane < 0 || pane > 2)
        return -1;
    const auto& rows = lists[pane];
    const int n = (int) rows.size();
    auto matches = [&](int i) {
        const std::string& t = rows[(size_t) i].text;
        // Only the first byte is compared; the cast keeps bytes above 127 from turning negative.
        return ! t.empty() && juce::CharacterFunctions::toUpperCase((juce::juce_wchar) (unsigned char) t[0]) == letter;
    };
    for (int i = from + 1; i < n; ++i)
        if (matches(i))
            return i;
    for (int i = 0; i < std::min(from, n); ++i)
        if (matches(i))
            return i;
    return -1;
}
