// Putting a module into a rack slot by its type or resource name.
#include "app/ByteBuffer.h"
#include "app/StrandelInterface.h"
#include "app/UnbuiltModules.h"
#include "app/TreeTextNode.h"
#include "app/TreeTextReader.h"
#include "engine/PluginManager.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/FileTree.h"
#include "modules/framework/LoadData.h"
#include "modules/framework/ModuleFactory.h"
#include "modules/framework/PlaceholderProcessor.h"
#include "modules/framework/PreparedPluginInstances.h"
#include "modules/framework/VSTHostProcessor.h"
#include "modules/midi/PluginStateText.h"
#include "platform/Paths.h"
#include "platform/SafeText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>

namespace
{
namespace paths = strandel::paths;

// Tells FindPluginDescription which list to search. Apart from the skin check in CreateModule, a
// name is looked up among the instruments first, so one present in both lists resolves to the
// instrument.
constexpr int kInstrumentList = 0, kEffectList = 1;

// Module ids: process-wide, from 3333, one per successful load.
std::atomic<int64_t>& moduleIdCounter()
{
    // fetch_add hands out the old value, so the first id is 3333 and two threads cannot draw the
    // same one. KeepUnbuiltModule draws from here too. An id of 0 in a slot's record means that no
    // module was recorded.
    static std::atomic<int64_t> counter { 3333 };
    return counter;
}

juce::PluginDescription Describe(const juce::String& identifier, const juce::String& format,
                                 const juce::String& name = {})
{
    juce::PluginDescription d;
    d.fileOrIdentifier = identifier;
    d.pluginFormatName = format;
    d.name = name;
    return d;
}

// A state tree built from key/text pairs; texts are values, never parsed, so no quote or brace in
// a file name can change the tree's shape.
std::unique_ptr<TreeTextNode> StateTree(std::initializer_list<std::pair<const char*, std::string>> entries)
{
    // Each pair becomes a child named after its key, holding one text node that carries its own
    // surrounding quotes.
    auto root = std::make_unique<TreeTextNode>(TreeTextNode::named, "");
    for (const auto& [key, text] : entries)
    {
        auto& child = root->AddChild(std::make_unique<TreeTextNode>(TreeTextNode::named, key));
        child.AddChild(std::make_unique<TreeTextNode>(TreeTextNode::text, "\"" + text + "\""));
    }
    return root;
}

// The state is null when the type names no group; otherwise it owns the tree that carries the
// group's name to the loader.
struct GroupSplit
{
    std::string name;
    std::unique_ptr<TreeTextNode> state;
};

// "Kit.sfz/Snares" names the group Snares of the instrument Kit.sfz.
GroupSplit SplitGroup(const std::string& type)
{
    const juce::String t = strandel::TextFromBytes(type);
    for (const char* extension : { ".exs", ".sfz" })
    {
        // The slash is part of the search, so a plain "Kit.sfz" is not split and comes back whole.
        const int at = t.indexOfIgnoreCase(juce::String(extension) + "/");
        if (at < 0)
            continue;
        auto group = std::make_unique<TreeTextNode>(TreeTextNode::named, "group");
        // In "Kit.sfz/Snares" the match is at 3, and substring(8) skips the five characters of
        // ".sfz/" to leave Snares. An extension of another length added to the list would need
        // another offset.
        group->AddChild(std::make_unique<TreeTextNode>(
            TreeTextNode::text, "\"" + ByteBuffer::QuotableText(t.substring(at + 5).toStdString()) + "\""));
        auto layer = std::make_unique<TreeTextNode>(TreeTextNode::named, "layer0");
        layer->AddChild(std::move(group));
        auto root = std::make_unique<TreeTextNode>(TreeTextNode::named, "");
        root->AddChild(std::move(layer));
        return { t.substring(0, at).toStdString() + extension, std::move(root) };
    }
    return { type, nullptr };
}
}

// Empties the slot's record, turns the type into a plug-in description, loads it, and fills the
// record only once a processor exists. An error is both returned and stored in error. After a
// failed load the record stays empty, and putting the former module back is up to the caller, as
// LoadChosenModule does with its snapshot.
std::string StrandelInterface::CreateModule(std::string& error, int slot, const std::string& type,
                                            const LoadData& loadData, bool clear)
{
    auto* player = GetEngine().GetPlayer(0);
    if (slot < 0 || slot >= VoderirPlayer::kNumSlots || player == nullptr)
        return error = "No host";
    // Answers success without touching the slot: its module and record stay as they were.
    if (type == "MPE Guitar")
        return error = {};

    SlotInfo& info = *player->GetSlotInfo(slot);
    const auto resetRecord = [&] {
        info.slotIndex.exchange(0);
        info.hostId.exchange(0);
        info.name.clear();
        info.active.exchange(0);
        info.appearance = SlotInfo::Cleared();
    };
    // Done before the branches below can return, so a refused path or a failed load leaves no old
    // id or name behind.
    resetRecord();

    auto split = SplitGroup(type);
    // Refers into split, which therefore has to stay in scope; moving split.state out later does
    // not disturb it.
    const std::string& name = split.name;
    auto* holder = player->GetPluginManager(slot);
    // A module replaced in place (a patch naming its slot twice) takes its rows with it: they may
    // point into it, as a wobble into its table, and cables from other slots into them.
    const bool replacing = !holder->IsEmpty();
    // An empty type is a request to empty the slot: ClearSlot runs even without clear, and the
    // return below reports success.
    if (clear || name.empty() || replacing)
        player->ClearSlot(slot, clear || replacing);
    if (name.empty())
        return error = {};

    auto& engine = GetEngine();
    const juce::String jname = strandel::TextFromBytes(name);
    // Stays empty where the processor's own name is to be recorded.
    std::string recordName;
    // Decides whether the slot's active field is 1 while Load runs; skins and prefixed built-ins
    // leave it at 0.
    bool flagged = true;
    // Owns the tree that data.tree will point to, so it has to live until Load returns. While it
    // is null, the caller's own tree is used.
    std::unique_ptr<TreeTextNode> replacement;
    juce::PluginDescription description;

    if (jname.endsWithIgnoreCase(".dylib") || jname.endsWithIgnoreCase(".so"))
        description = Describe(jname, "Vidodu");
    else if (jname.endsWithIgnoreCase(".sfz") || jname.endsWithIgnoreCase(".exs"))
    {
        if (auto refused = UnquotablePathMessage(name); !refused.empty())
            return error = refused;
        description = Describe(jname, "SFZ");
        replacement = std::move(split.state);
    }
    else if (jname.endsWithIgnoreCase(".stereo"))
        description = Describe(jname, "ROAM");
    else
    {
        juce::PluginDescription found;
        // Tested before the prefixes, so that a skin whose name happens to contain "Reverb:" is
        // not taken for a built-in with a file path.
        const bool skin = engine.FindPluginDescription(kEffectList, jname, found) && found.pluginFormatName == "Skin";
        struct Prefix { const char* text; const char* identifier; };
        static const Prefix prefixes[] = { { "Backing:", "Backing Track" }, { "Reverb:", "Reverb" },
                                           { "Cabinet:", "Cabinet" }, { "Tuning:", "Retuning" } };
        const Prefix* prefix = nullptr;
        // The prefix may stand anywhere in the name, and the first match in table order wins.
        // "Tuning:/a/b.scl" gives the identifier Retuning and the path /a/b.scl.
        for (const auto& p : prefixes)
            if (jname.contains(p.text))
            {
                prefix = &p;
                break;
            }
        if (skin)
        {
            description = found;
            flagged = false;
        }
        else if (prefix != nullptr)
        {
            const std::string path = jname.fromFirstOccurrenceOf(prefix->text, false, false).toStdString();
            // The identifier is a char pointer; without the std::string the comparison would be
            // between addresses, not texts.
            if (prefix->identifier != std::string("Backing Track") && prefix->identifier != std::string("Retuning"))
                if (auto refused = UnquotablePathMessage(path); !refused.empty())
                    return error = refused;
            if (juce::String(prefix->text) == "Backing:")
            {
                if (!paths::IsAbsolutePath(path))
                    return error = "Backing track loading with no file!";
                // For "/a/b.wav" the five characters of the file name are cut to leave "/a/", then
                // the last separator goes, giving "/a". The test for an empty folder keeps size()
                // - 1 from wrapping around.
                const auto folder = path.substr(0, path.size() - paths::FileName(path).size());
                replacement = StateTree({ { "file", path }, { "folder", folder.empty() ? folder : folder.substr(0, folder.size() - 1) } });
            }
            else
                replacement = StateTree({ { "file", path } });
            description = Describe(prefix->identifier, "Built-in");
            recordName = name;
            flagged = false;
        }
        else
        {
            bool numbered = false;
            if (jname.endsWithChar(')'))
            {
                // "Lead (12_34)" splits into the display name Lead and the inner text 12_34, which
                // becomes the identifier. "Lead (2)" has no underscore, so it is looked up below
                // under its full name.
                const auto display = jname.upToFirstOccurrenceOf(" (", false, false);
                const auto inner = jname.fromFirstOccurrenceOf("(", false, false).dropLastCharacters(1);
                if (inner.isNotEmpty() && inner.containsOnly("0123456789_"))
                {
                    const int k = inner.upToFirstOccurrenceOf("_", false, false).getIntValue();
                    const auto n = inner.fromFirstOccurrenceOf("_", false, false).getLargeIntValue();
                    if (inner.containsChar('_') && k != 0 && n != 0)
                    {
                        description = Describe(juce::String(k) + "_" + juce::String(n), "Built-in", display);
                        recordName = display.toStdString();
                        numbered = true;
                    }
                }
            }
            // The lookups run only for a name that was not numbered, and the second only when the
            // first finds nothing. A name in neither list still goes to Load, described by its
            // identifier alone.
            if (!numbered && !engine.FindPluginDescription(kInstrumentList, jname, description)
                && !engine.FindPluginDescription(kEffectList, jname, description))
                description = Describe(jname, {});
        }
    }

    if (flagged)
        info.active.exchange(1);
    // A copy, so that pointing it at the replacement tree leaves the caller's data unchanged.
    LoadData data = loadData;
    if (replacement != nullptr)
        data.tree = replacement.get();
    error = holder->Load(hostModuleApi, engine, description, &data, slot);
    if (!error.empty())
    {
        info.active.exchange(0);
        return error;
    }

    const auto processor = holder->GetProcessor();
    // Load can report no error and still leave no processor. The answer is then an empty error
    // with hostId 0, so a caller that needs a module must check hostId as well.
    if (processor == nullptr)
    {
        resetRecord();
        return error = {};
    }
    // Drawn only now, so a failed load uses up no id.
    info.hostId.exchange(int32_t(moduleIdCounter().fetch_add(1)));
    info.slotIndex.exchange(slot);
    info.appearance = processor->GetAppearance(0);
    // Prefixed built-ins record their full type, path included; numbered ones record just the
    // display name.
    info.name = recordName.empty() ? processor->GetName() : recordName;
    info.active.exchange(0);
    return error = {};
}

namespace
{
// "plugin 3335.bin" under another module id: "plugin <id>.bin". Module ids restart with every
// process, so a built module may write the name a kept entry had; the kept module's own id is
// taken by no other module. A name of another shape stays.
std::string Renumbered(const std::string& name, int64_t id)
{
    // With id 3401, "plugin 3335.bin" has its dot at 11 and its digits from 7, so the result is
    // "plugin 3401.bin". Without a dot the digits are sought at the very end.
    const size_t dot = name.rfind('.');
    size_t start = dot == std::string::npos ? name.size() : dot;
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9')
        --start;
    const size_t end = dot == std::string::npos ? name.size() : dot;
    if (start == end || start == 0 || name[start - 1] != ' ')
        return name;
    return name.substr(0, start) + std::to_string(id) + name.substr(end);
}

// The module folder entries that blockText quotes as bare names, renumbered for the module id
// (the text follows).
std::vector<PlaceholderProcessor::Entry> KeepEntries(std::string& blockText, FileTree* folder, int64_t id)
{
    std::vector<PlaceholderProcessor::Entry> kept;
    if (folder == nullptr)
        return kept;
    // Quotes are paired from left to right, and the search resumes behind each closing quote. A
    // last quote without a partner ends the scan.
    for (size_t open = blockText.find('"'); open != std::string::npos;)
    {
        const size_t close = blockText.find('"', open + 1);
        if (close == std::string::npos)
            break;
        const std::string name = blockText.substr(open + 1, close - open - 1);
        open = blockText.find('"', close + 1);
        if (!plugin_state::IsBareFileName(name) || paths::IsAbsolutePath(name) || folder->IsFolder(name)
            || !folder->Exists(name))
            continue;
        // A name quoted twice is read once; the renaming below reaches each of its quotations.
        if (std::any_of(kept.begin(), kept.end(), [&](const auto& e) { return e.first == name; }))
            continue;
        ByteBuffer bytes;
        // An entry that cannot be read is not kept, and its quotation keeps the old name.
        if (!folder->ReadFile(name, bytes).empty())
            continue;
        kept.emplace_back(name, bytes.ToString());
    }
    // Renaming waits until the scan is over, because replacing text would shift the positions the
    // scan works with.
    for (auto& entry : kept)
    {
        const std::string renamed = Renumbered(entry.first, id);
        // With the quotes in the pattern, "1.bin" cannot match the tail of "plugin 1.bin".
        const std::string from = "\"" + entry.first + "\"", to = "\"" + renamed + "\"";
        // The search goes on behind the replacement; otherwise a name that stays the same would be
        // found forever.
        for (size_t at = blockText.find(from); at != std::string::npos; at = blockText.find(from, at + to.size()))
            blockText.replace(at, from.size(), to);
        entry.first = renamed;
    }
    return kept;
}
}

// Fills the slot with a placeholder that carries the type, text, reason and files of a module that
// failed to load, and records it under an id of its own as for a built module. Without a player or
// a holder for the slot it does nothing.
void KeepUnbuiltModule(StrandelInterface& itf, int slot, const std::string& type, std::string blockText,
                       const std::string& reason, FileTree* folder)
{
    auto* player = itf.GetEngine().GetPlayer(0);
    auto* holder = player != nullptr ? player->GetPluginManager(slot) : nullptr;
    if (holder == nullptr)
        return;
    const int64_t id = moduleIdCounter().fetch_add(1);
    // Rewrites blockText in place, so it has to run before the text is moved into the placeholder.
    auto entries = KeepEntries(blockText, folder, id);
    auto placeholder = std::make_shared<PlaceholderProcessor>(type, std::move(blockText), reason, std::move(entries));
    holder->Install(placeholder);
    SlotInfo& info = *player->GetSlotInfo(slot);
    info.name = type;
    info.appearance = placeholder->GetAppearance(0);
    info.slotIndex.exchange(slot);
    info.hostId.exchange(int32_t(id));
    itf.Log("Kept " + strandel::TextFromBytes(type) + " in slot " + juce::String(slot)
            + " for the next save; it did not load: " + strandel::TextFromBytes(reason));
}

// Types found in neither list, and those that IsHosted turns down, are left out, so the result can
// be shorter than types.
std::vector<juce::PluginDescription> StrandelInterface::DescribeHostedPlugins(const std::vector<std::string>& types)
{
    std::vector<juce::PluginDescription> hosted;
    auto& engine = GetEngine();
    for (const auto& type : types)
    {
        const juce::String name = strandel::TextFromBytes(type);
        juce::PluginDescription found;
        if (engine.FindPluginDescription(kInstrumentList, name, found)
            || engine.FindPluginDescription(kEffectList, name, found))
        {
            // A skin's module hosts the plug-in the skin draws for.
            juce::PluginDescription skinned;
            // Swapped before the IsHosted test, so that the plug-in behind the skin is tested and
            // not the skin.
            if (FindSkinnedPlugin(engine, found, skinned))
                found = skinned;
            if (prepared_plugins::IsHosted(engine, found))
                hosted.push_back(found);
        }
    }
    return hosted;
}
