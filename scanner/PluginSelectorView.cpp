/*
 * Keeps three panes of rows and turns highlights and choices into refilled panes or plug-in loads.
 * Highlighting goes through UpdateCategory, which fills pane 1 from the text of a pane 0 row.
 * Choosing goes through ItemChosen, which tries folder, category, removal, instrument file and
 * leaf in that order. A step that fills a pane returns true, one that loads returns false.
 * currentCategory and itemListKind carry the context from filling a pane to ChooseLeaf, which
 * reads a row by them.
 */
#include "scanner/PluginSelectorView.h"

#include "engine/RackLayoutNode.h"
#include "modules/framework/BuiltInEffectRows.h"
#include "modules/framework/ModuleAPI.h"
#include "modules/samplers/formats/EXSInstrument.h"
#include "modules/samplers/formats/SFZInstrument.h"
#include "platform/Paths.h"
#include "render/Texture.h"

#include <algorithm>

namespace
{
    constexpr const char* stillScanning = "Still scanning... reduce the amount of files in scanned folders";

    bool EndsWithIgnoringCase(const std::string& text, const char* suffix)
    {
        return juce::String::fromUTF8(text.c_str()).endsWithIgnoreCase(suffix);
    }

    SelectorItem Blank() { return {}; }
    // The font doubles as a mark of kind: in pane 1, UpdateCategory opens a highlighted row only
    // when its font is 1, so a Leaf, with font 0, waits until it is chosen.
    SelectorItem Title(const std::string& text) { return { text, {}, 1, 1 }; }
    SelectorItem Leaf(const std::string& text, const std::string& value) { return { text, value, 1, 0 }; }
    std::string Utf8(const juce::String& s) { return s.toStdString(); }

    // A folder this machine can list: rooted, existing, and no plug-in bundle.
    bool IsListableFolder(const std::string& value)
    {
        // The string tests come first, so a plug-in identifier is turned down without a disk
        // query. A VST3 plug-in can be a directory, hence the test by extension.
        if (! strandel::paths::IsLocalAbsolutePath(value) || EndsWithIgnoringCase(value, ".vst3"))
            return false;
        return juce::File(juce::String::fromUTF8(value.c_str())).isDirectory();
    }
}

std::atomic<bool>& PluginSelectorView::FirstSelector() noexcept
{
    // A function-local static is initialised once even when several threads arrive together, and
    // both page classes share it through the base.
    static std::atomic<bool> first { true };
    return first;
}

// Plain byte order puts "Zoom" before "alpha", and an empty text before everything. '!' comes
// before digits and letters, which keeps the "!!SCAN" rows above ordinary names. Rows with equal
// text have no guaranteed order, as std::sort is not stable.
void PluginSelectorView::SortByText(std::vector<SelectorItem>& rows)
{
    // std::string compares as unsigned bytes, a prefix first.
    std::sort(rows.begin(), rows.end(), [](const SelectorItem& a, const SelectorItem& b) { return a.text < b.text; });
}

PluginSelectorView::PluginSelectorView(ModuleAPI& moduleApi, RenderComponent& pageStack, RackLayoutNode* node, int slot)
    : ListView(moduleApi, 3, true), DiscoverResourcesThread(&moduleApi), api(moduleApi), owner(pageStack), slotIndex(slot)
{
    // Without a node both layoutNode and chainModule keep their empty defaults, and LoadIntoSlot
    // then logs instead of loading.
    if (node != nullptr)
    {
        // Stops at the first child with a non-zero value: children holding 0, 0, 17, 20 give 17.
        // If all are 0, chainModule stays 0 and LoadIntoSlot falls back to the stored layoutNode.
        for (int i = 0; i < node->GetNumChildren() && chainModule == 0; ++i)
            chainModule = node->GetChild(i)->GetValue();
        layoutNode = &node->EnsureChild(slot);
    }
    // Every editor of the process, whatever thread draws it, shares the flag: one selector starts the search.
    if (FirstSelector().exchange(false))
        Start(api);
}

// The lister is a base of this object, so it is told to stop here, before the panes and the other
// members are destroyed.
PluginSelectorView::~PluginSelectorView() { Stop(); }

// Any index other than 0 or 1 gives pane 2, so the array is never read out of bounds.
std::vector<SelectorItem>& PluginSelectorView::PaneOf(int pane) { return panes[pane == 0 ? 0 : pane == 1 ? 1 : 2]; }

const std::vector<SelectorItem>& PluginSelectorView::Pane(int pane) const
{
    return panes[pane == 0 ? 0 : pane == 1 ? 1 : 2];
}

void PluginSelectorView::ResetRows(int pane)
{
    // The qualified name is needed because this class's own panes member hides the one in
    // ListView. The index is used as it comes, without the mapping done by PaneOf; callers pass 1
    // or 2.
    std::fill(std::begin(ListView::panes[pane].itemSlots), std::end(ListView::panes[pane].itemSlots), -1);
}

int PluginSelectorView::NumItems(int pane) { return (int) PaneOf(pane).size(); }

bool PluginSelectorView::DrawItem(Texture* row, int index, int pane)
{
    const auto& rows = PaneOf(pane);
    SelectorItem item;
    // An index outside the pane keeps the default item, so the row is drawn with empty text
    // instead of reading past the vector.
    if (index >= 0 && index < (int) rows.size())
        item = rows[(size_t) index];
    DrawCommandList& list = row->GetList(0);
    list.SetColour(ColorGrey(0.8f));
    // "!!SCAN FOR LOOPS:" is drawn as "SCAN FOR LOOPS:" and "!-" as "-". The npos case covers
    // texts that are empty or hold only '!', for which substr would throw.
    const auto shown = item.text.find_first_not_of('!');
    const std::string text = shown == std::string::npos ? std::string() : item.text.substr(shown);
    list.Text(text.c_str(), 0.0f, 0.0f, 1.0f, 1.0f, (uint8_t) item.justification, (uint8_t) item.font);
    return true;
}

// An empty name is the request to clear the slot; ItemChosen sends it for "REMOVE PLUGIN" and for
// an index outside the pane.
void PluginSelectorView::LoadIntoSlot(const std::string& name)
{
    RackLayoutNode* target = layoutNode;
    // When the chain's module is known, the fresh lookup replaces the stored node even if it finds
    // nothing. Falling back to layoutNode then could touch a node of a tree that has since been
    // rebuilt.
    if (chainModule != 0)
    {
        RackLayoutNode* chain = RackLayoutNode::FindParentOf(api.GetChainTree(), chainModule);
        target = chain != nullptr ? chain->ChildAt(slotIndex, true) : nullptr;
    }
    if (target == nullptr)
    {
        api.Log("Nothing loaded for " + name + ": the chain of this page is gone", false);
        return;
    }
    api.LoadPlugin(target, ModuleAPI::loadPluginCheck, name);
}

// The display name becomes the row's text, and ChooseLeaf later finds the entry again by that
// text, in the list that headerListKind or itemListKind names.
void PluginSelectorView::AddPluginRows(std::vector<SelectorItem>& rows, int list)
{
    for (const PluginListEntry& e : api.GetPluginList(list))
        rows.push_back(Leaf(e.displayName, e.fileOrIdentifier));
}

// Groups first, then loose plug-ins. An entry with category "Delay/Tape" adds only the row
// "Delay", once however many entries share it, and is reached by opening that row; an entry with
// category "Delay" has no slash and is listed directly.
void PluginSelectorView::AddCategoryRows(std::vector<SelectorItem>& rows, int list)
{
    const auto entries = api.GetPluginList(list);
    std::set<std::string> parts;  // ascending code points (UTF-8 bytes keep that order)
    for (const auto& e : entries)
    {
        const auto slash = e.category.find('/');
        if (slash != std::string::npos)
            parts.insert(e.category.substr(0, slash));
    }
    for (const auto& part : parts)
        rows.push_back({ part, part, 1, 1 });
    for (const auto& e : entries)
        if (e.category.find('/') == std::string::npos)
            rows.push_back(Leaf(e.displayName, e.fileOrIdentifier));
}

bool PluginSelectorView::UpdateCategory(int index, int pane)
{
    // Moving over a pane 1 row in font 1 acts like choosing it, which opens a sub-category in pane
    // 2 without a click. The result of ItemChosen is dropped, since a highlight reports true in
    // every case.
    if (pane == 1)
    {
        if (index >= 0 && index < (int) panes[1].size() && panes[1][(size_t) index].font == 1)
            ItemChosen(index, 1);
        return true;
    }
    if (pane != 0 || index < 0 || index >= (int) panes[0].size())
        return true;
    const std::string text = panes[0][(size_t) index].text;
    panes[1].clear();
    panes[2].clear();
    auto& rows = panes[1];
    if (text == "MODS")
    {
        rows = { Title("MODS"), Blank() };
        AddPluginRows(rows, 6);
        rows.push_back(Blank());
        // Records which list the rows came from: ChooseLeaf searches this list for a row chosen in
        // pane 1 or 2, so the number has to match the one given to AddPluginRows.
        itemListKind = 6;
    }
    else if (text == "EFFECTS" || text == "INSTRUMENTS")
    {
        const int list = text == "EFFECTS" ? 1 : 0;
        rows = { Title(text), Blank() };
        AddCategoryRows(rows, list);
        itemListKind = list;
    }
    else if (text == "MIDI MACHINES")
    {
        rows = { Title(text), Blank() };
        AddPluginRows(rows, 2);
        rows.push_back(Blank());
        itemListKind = 2;
    }
    else if (text == "SAMPLER" || text == "CABINET IR" || text == "REVERBS" || text == "BACKING TRACKS" || text == "TUNINGS")
    {
        // These categories are built from files rather than from a plug-in list, so the highlight
        // takes the same route as a choice and ends in ListResources.
        ItemChosen(index, 0);
        return true;
    }
    else
        return true;
    ResetRows(1);
    return true;
}

bool PluginSelectorView::ListFolder(const std::string& path, bool below)
{
    panes[2].clear();
    const juce::File folder(juce::String::fromUTF8(path.c_str()));
    // Links are followed, but not in cycles, so a recursive listing ends even when a link points
    // back to a folder above it.
    for (const auto& entry : juce::RangedDirectoryIterator(folder, below, "*",
                                                           juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles,
                                                           juce::File::FollowSymlinks::noCycles))
    {
        const juce::File f = entry.getFile();
        const std::string name = Utf8(f.getFileName());
        // Directories stay whatever their name; a file stays only if the module API can import it.
        if (! entry.isDirectory() && ! api.CanImport(name))
            continue;
        SelectorItem row = Leaf(name, Utf8(f.getFullPathName()));
        // Uses the same test as ItemChosen. A directory called "Synth.vst3" therefore gets folder
        // = false and is loaded when chosen, not opened.
        row.folder = IsListableFolder(row.value);
        panes[2].push_back(row);
    }
    ResetRows(2);
    return true;
}

// Builds pane 1 for one kind of resource file: a scan row, the files found, and a note when there
// are none. withExtension decides whether "Hall.wav" is shown whole or as "Hall"; the row's value
// is the full path in both cases.
bool PluginSelectorView::ListResources(const char* category, const char* scanRow, ResourceKind kind, bool withExtension,
                                       const char* message, bool busyMessage, bool messageSorted)
{
    // ChooseLeaf picks the prefix of the name to load from this, so it is set together with the
    // rows.
    currentCategory = category;
    panes[1].clear();
    panes[2].clear();
    auto& rows = panes[1];
    rows.push_back({ scanRow, "SCAN", 1, 1 });
    // Although added second, the blank row ends up on top, because the sort below places an empty
    // text before "!!SCAN".
    if (kind == ResourceKind::luaScripts || kind == ResourceKind::sampleBanks)
        rows.push_back(Blank());
    // Tells whether a real file row was added, from either source below. Results are not read
    // while this page's own lister is running, so in that time the list may hold little more than
    // the note.
    bool added = false;
    if (! OwnListerRunning())
        for (const juce::File& f : DiscoveredResources(kind))
        {
            const juce::String name = f.getFileName();
            if (name.startsWithChar('.'))
                continue;
            rows.push_back(Leaf(Utf8(withExtension ? name : f.getFileNameWithoutExtension()), Utf8(f.getFullPathName())));
            added = true;
        }
    // Two fixed macOS folders are listed besides the discovered banks, without descending into
    // them, and only when .exs files can be imported.
    if (kind == ResourceKind::sampleBanks && api.CanImport(".exs"))
        for (const char* library : { "/Library/Application Support/GarageBand/Instrument Library/Sampler/Sampler Instruments",
                                     "/Library/Application Support/Logic/Sampler Instruments" })
            for (const auto& entry : juce::RangedDirectoryIterator(juce::File(library), false, "*",
                                                                   juce::File::findFilesAndDirectories))
            {
                // Drum kits are left out by name: " KIT." catches "Rock Kit.exs" and the ending "
                // KIT" catches a folder "Rock Kit". The leading space matters, as it lets
                // "Toolkit.exs" through.
                const juce::String name = entry.getFile().getFileName();
                if (name.containsIgnoreCase("Drums") || name.containsIgnoreCase(" KIT.") || name.endsWithIgnoreCase(" KIT")
                    || name.startsWithChar('.'))
                    continue;
                rows.push_back(Leaf(Utf8(name), Utf8(entry.getFile().getFullPathName())));
                added = true;
            }
    // messageSorted false adds the note before the sort, true adds it after. With no files added
    // it is the last row both ways, since 'N' and 'S' sort after the blank and the '!' of the scan
    // row.
    const SelectorItem note = Title(busyMessage && IsBusy() ? stillScanning : message);
    if (! added && ! messageSorted)
        rows.push_back(note);
    SortByText(rows);
    if (! added && messageSorted)
        rows.push_back(note);
    ResetRows(1);
    return true;
}

bool PluginSelectorView::ListLoops()
{
    currentCategory = "LOOPS";
    panes[1] = { { "!!SCAN FOR LOOPS:", "SCAN", 1, 1 }, Title("!-") };
    panes[2].clear();
    // The set drops folders that are reported twice.
    std::set<juce::String> folders;
    ReadLoopFolders(folders);
    for (const auto& folder : folders)
    {
        // Only the last part of the path is shown. The row is marked as a folder without asking
        // the disk; ItemChosen checks that when the row is chosen, and a folder gone by then just
        // empties pane 2.
        SelectorItem row = Leaf(Utf8(juce::File(folder).getFileName()), Utf8(folder));
        row.folder = true;
        panes[1].push_back(row);
    }
    // '!' sorts before '-', so the scan row stays above the "!-" divider, and both stay above
    // names that begin with a letter or digit. The note is added after the sort to remain at the
    // bottom.
    SortByText(panes[1]);
    if (folders.empty())
        panes[1].push_back(Title(IsBusy() ? stillScanning : "No loops found. Set your loops folder in preferences."));
    ResetRows(1);
    return true;
}

// Refills pane 1 and returns true when the text is a category; false means nothing was touched and
// ItemChosen goes on to its other cases.
bool PluginSelectorView::ChooseCategory(const std::string& text)
{
    auto& rows = panes[1];
    // Shared by the categories with a fixed heading and one plug-in list: heading rows, then the
    // list's entries, then a closing blank if asked for.
    auto fixed = [&](std::vector<SelectorItem> head, int list, bool trailingBlank) {
        currentCategory = text;
        rows = std::move(head);
        AddPluginRows(rows, list);
        if (trailingBlank)
            rows.push_back(Blank());
        ResetRows(1);
        return true;
    };
    if (text == "LUA")
        return ListResources("LUA", "!!SCAN FOR LUA SCRIPTS:", ResourceKind::luaScripts, false, "No Lua scripts found.", true, false);
    if (text == "SAMPLER")
        return ListResources("SAMPLER", "!!SCAN FOR SAMPLEBANKS:", ResourceKind::sampleBanks, false,
                             "No samplebanks found. Set your samplebank folder in preferences.", true, false);
    if (text == "CABINET IR")
        return ListResources("CABINET IR", "!!SCAN FOR CABINETS:", ResourceKind::cabinets, true,
                             "No cabinets found. Set your cabinet folder in preferences.", false, true);
    if (text == "REVERBS")
        return ListResources("REVERBS", "!!SCAN FOR REVERBS:", ResourceKind::reverbs, true,
                             "No reverbs found. Set your reverb folder in preferences.", true, true);
    if (text == "BACKING TRACKS")
        return ListResources("BACKING TRACKS", "!!SCAN FOR BACKING TRACKS:", ResourceKind::backingTracks, true,
                             "No backing tracks found. Set your backing track folder in preferences.", true, true);
    if (text == "TUNINGS")
        return ListResources("TUNINGS", "!!SCAN FOR TUNING FILES:", ResourceKind::tunings, true,
                             "No tuning files (scl/kbm) found. Set your tunings folder in preferences.", true, true);
    if (text == "LOOPS")
        return ListLoops();
    if (text == "CONTROLLERS")
        return fixed({ Title("CONTROLLERS"),
                       Title("There will be some sort of extension here to load skins for virtual controllers"), Blank() },
                     9, true);
    // The comma operator sets the list kind first and then returns the result of fixed; the two
    // numbers must agree, or ChooseLeaf would search the wrong list.
    if (text == "MIDI MACHINES")
        return itemListKind = 2, fixed({ Title(text), Blank() }, 2, true);
    if (text == "HALVARD AMP")
        return itemListKind = 3, fixed({ Title(text), Blank() }, 3, true);
    if (text == "MODS")
        return itemListKind = 6, fixed({ Blank(), Title("MODS"), Blank() }, 6, false);
    if (text == "INSTRUMENTS" || text == "EFFECTS")
    {
        const int list = text == "EFFECTS" ? 1 : 0;
        // Fewer than four scanned effects (or one scanned instrument beside the built-in synths)
        // means no scan has run.
        const size_t least = list == 1 ? kBuiltInEffectRows + 4 : 6;
        currentCategory = text;
        // An instrument list of 5 entries shows the hint, one of 6 an empty title, so the plug-in
        // rows start at the same position either way.
        rows = { Title(text), Title(api.GetPluginList(list).size() < least ? "SCAN FOR PLUGINS IN SETTINGS!" : "") };
        AddCategoryRows(rows, list);
        itemListKind = list;
        ResetRows(1);
        return true;
    }
    return false;
}

// Fills pane 2 with the groups of one sampler file. A file that cannot be read leaves the pane
// empty. The group "Soft" of "/Banks/Piano.sfz" gets the value "/Banks/Piano.sfz/Soft", which no
// longer ends in .sfz, so choosing it loads instead of listing groups again.
bool PluginSelectorView::ListGroups(const std::string& value)
{
    panes[2].clear();
    std::vector<SFZGroupInfo> groups;
    const bool read = EndsWithIgnoringCase(value, ".exs") ? ListEXSGroups(value, groups) : ReadSFZInstrument(value, groups);
    if (read)
        for (const auto& g : groups)
            panes[2].push_back(Leaf(g.label, value + "/" + g.label));
    ResetRows(2);
    return true;
}

// Decides between three meanings of a row: a plug-in known by its display name, a sub-category to
// open in pane 2, or a file path to load. The plug-in search comes first because an entry's
// identifier may itself be a path.
bool PluginSelectorView::ChooseLeaf(const SelectorItem& item, int pane)
{
    const int list = pane == 0 ? headerListKind : itemListKind;
    const auto entries = api.GetPluginList(list);
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const PluginListEntry& e) { return e.displayName == item.text; });
    if (found != entries.end())
    {
        const std::string& name = found->fileOrIdentifier;
        // These two are accepted only when slotIndex is 1; elsewhere a message is shown and the
        // slot keeps what it has.
        for (const char* firstOnly : { "Halvard Expressor", "Halvard Harmonic EQ" })
            if (name == firstOnly && slotIndex != 1)
            {
                api.ShowMessage(std::string(firstOnly) + " can only be loaded in the first slot of a chain");
                return false;
            }
        LoadIntoSlot(name);
        return false;
    }
    // A value that is no absolute path belongs to a sub-category row. rfind with position 0 tests
    // for a beginning, and the added slash makes "Delay" match "Delay/Tape" but not "Delays/Tape".
    if (! strandel::paths::IsAbsolutePath(item.value))
    {
        panes[2].clear();
        for (const auto& e : entries)
            if (e.category.rfind(item.text + "/", 0) == 0)
                panes[2].push_back(Leaf(e.displayName, e.fileOrIdentifier));
        ResetRows(2);
        return true;
    }
    // The prefix tells the loader what a bare path is for: "/IR/Room.wav" chosen under REVERBS is
    // loaded as "Reverb:/IR/Room.wav". Files from other categories go in with their path
    // unchanged.
    static const std::pair<const char*, const char*> prefixes[] = {
        { "CABINET IR", "Cabinet:" }, { "REVERBS", "Reverb:" }, { "BACKING TRACKS", "Backing:" }, { "TUNINGS", "Tuning:" } };
    std::string name = item.value;
    for (const auto& [category, prefix] : prefixes)
        if (currentCategory == category)
            name = prefix + item.value;
    LoadIntoSlot(name);
    return false;
}

bool PluginSelectorView::ItemChosen(int index, int pane)
{
    const auto& rows = PaneOf(pane);
    if (index < 0 || index >= (int) rows.size())
    {
        LoadIntoSlot({});
        return false;
    }
    // Copied on purpose: the steps below clear or replace panes, which would destroy the row while
    // its text and value are still in use.
    const SelectorItem item = rows[(size_t) index];
    // A folder chosen in pane 1 lists its direct entries; one chosen in pane 2 is listed with
    // everything below it. The disk is asked now, as the folder may have changed since the row was
    // made.
    if (pane != 0 && IsListableFolder(item.value))
        return ListFolder(item.value, pane != 1);
    if (item.folder)
    {
        // Gone since it was listed: it lists nothing, and its path is no plug-in to load.
        panes[2].clear();
        ResetRows(2);
        return true;
    }
    if (ChooseCategory(item.text))
        return true;
    if (item.text == "REMOVE PLUGIN")
    {
        LoadIntoSlot({});
        return false;
    }
    if (item.value == "SCAN")
        return false;
    if (EndsWithIgnoringCase(item.value, ".exs") || EndsWithIgnoringCase(item.value, ".sfz"))
        return ListGroups(item.value);
    // Titles and blanks have no value. Without this test ChooseLeaf would take such a row for a
    // sub-category and empty pane 2.
    if (item.value.empty())
        return false;
    return ChooseLeaf(item, pane);
}

HeaderPluginSelectorView::HeaderPluginSelectorView(ModuleAPI& api, RenderComponent& owner, RackLayoutNode* node, int slot)
    : PluginSelectorView(api, owner, node, slot)
{
    auto& rows = panes[0];
    rows = { Title("REMOVE PLUGIN"), Blank(), Title("MIDI MACHINES") };
    // Decided once, when the page is built: the row appears only if scripts are already known and
    // this page has not just started its own lister.
    if (! OwnListerRunning() && ! DiscoveredResources(ResourceKind::luaScripts).isEmpty())
        rows.push_back(Title("LUA"));
    for (const char* t : { "INSTRUMENTS", "SAMPLER", "EFFECTS", "CABINET IR", "REVERBS", "BACKING TRACKS", "TUNINGS" })
        rows.push_back(Title(t));
    rows.push_back(Blank());
    // List 2 is also the default of headerListKind, so ChooseLeaf finds these pane 0 rows again.
    for (const PluginListEntry& e : api.GetPluginList(2))
        rows.push_back(Leaf(e.displayName, e.fileOrIdentifier));
    rows.push_back(Blank());
}

TonalPluginSelectorView::TonalPluginSelectorView(ModuleAPI& api, RenderComponent& owner, RackLayoutNode* node, int slot)
    : PluginSelectorView(api, owner, node, slot)
{
    // The plug-in rows below come from list 3, so both kinds must be 3 before a row is chosen; the
    // base class starts them at 2.
    itemListKind = headerListKind = 3;
    auto& rows = panes[0];
    rows = { Blank(), Title("REMOVE PLUGIN"), Blank(), Title("HALVARD AMP"), Title("EFFECTS"), Blank(),
             Title("HALVARD AMP will be an extension to STRANDEL 3. It's not yet available."), Blank() };
    for (const PluginListEntry& e : api.GetPluginList(3))
        rows.push_back(Leaf(e.displayName, e.fileOrIdentifier));
    rows.push_back(Blank());
}
