// Reading one patch text from a file tree into the rack and its layout.
#include "app/ByteBuffer.h"
#include "app/StrandelInterface.h"
#include "app/TreeTextReader.h"
#include "app/UnbuiltModules.h"
#include "engine/PluginManager.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/FileTree.h"
#include "modules/framework/LoadData.h"

#include <cstring>

namespace
{
constexpr int kMidiControlSlot = 32;
// Modules in these slots are loaded but get no place in the layout.
constexpr int kFirstControlSlot = 32, kLastControlSlot = 39;
constexpr int64_t kHugeSlot = 1000000; // any slot past 99 is refused alike

// Takes null, which NextToken gives at the end of the text, as no match.
bool Is(const char* token, const char* text) { return token != nullptr && std::strcmp(token, text) == 0; }

// The next token without moving the reader.
bool NextIs(const TreeTextReader& reader, const char* text)
{
    // The copy has its own position, so the caller's reader does not move.
    TreeTextReader look(reader);
    return Is(look.NextToken(), text);
}

// Null and all-blank tokens both give an empty string.
std::string Trimmed(const char* token)
{
    std::string s = token != nullptr ? token : "";
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// The decimal number a head ends in ("host 12" → 12, "x-3" → -3), 0 when it ends in no digit.
int64_t TrailingNumber(const std::string& head)
{
    // Walks back over the digits at the end, then reads them forward. The loop stops once n
    // reaches kHugeSlot and the result is clamped to it, so a very long number cannot overflow and
    // still fits an int.
    size_t start = head.size();
    while (start > 0 && head[start - 1] >= '0' && head[start - 1] <= '9')
        --start;
    if (start == head.size())
        return 0;
    int64_t n = 0;
    for (size_t i = start; i < head.size() && n < kHugeSlot; ++i)
        n = n * 10 + (head[i] - '0');
    n = std::min(n, kHugeSlot);
    return start > 0 && head[start - 1] == '-' ? -n : n;
}

// The callers treat these differently: end leads to the check for the closing brace, noColon moves
// on to the next head, and unclosedSuffix gives the whole patch up.
enum class BlockHead { end, noColon, block, unclosedSuffix };

// One block head: "head : Type", or "head : Type (x)" read as the type "Type (x)". typeStart, when
// given, gets the position just after the colon.
BlockHead ReadBlockHead(TreeTextReader& reader, int64_t& headSlot, std::string& type, int* typeStart = nullptr)
{
    {
        // Only looks ahead, so that a closing "}" is still there for the caller's Expect.
        TreeTextReader look(reader);
        const char* next = look.NextToken();
        if (next == nullptr || Is(next, "}"))
            return BlockHead::end;
    }
    const std::string head = Trimmed(reader.NextToken());
    headSlot = TrailingNumber(head);
    if (!reader.Expect(":"))
        return BlockHead::noColon;
    // Text kept from here begins with the type, which is why WriteModuleBlock can put a fresh
    // "host N :" in front of it.
    if (typeStart != nullptr)
        *typeStart = reader.GetPosition();
    const char* typeToken = reader.NextToken();
    if (typeToken == nullptr)
        return BlockHead::end;
    type = typeToken;
    StripQuotesInPlace(type);
    // Quotes are gone by now, so a type written as "Name (x)" in quotes and one written with a
    // bare suffix come out as the same string.
    if (NextIs(reader, "("))
    {
        reader.Expect("(");
        const char* x = reader.NextToken();
        const std::string suffix = x != nullptr ? x : "";
        if (x == nullptr || !reader.Expect(")"))
            return BlockHead::unclosedSuffix;
        type += " (" + suffix + ")";
    }
    return BlockHead::block;
}

// The text entry of a patch: entryName, else the tree's only ".patch" entry.
bool ReadPatchText(FileTree& tree, const std::string& entryName, std::string& entry, ByteBuffer& data,
                   std::string& error)
{
    entry = entryName;
    // A name the tree lacks is no error in itself: an archive renamed on disk still holds its old
    // entry name, and the single ".patch" entry is taken instead. None or several cannot be
    // decided and fail.
    if (entry.empty() || !tree.Exists(entry))
    {
        std::vector<std::string> patches;
        if (tree.ListFiles(patches, false, ".patch") != 1)
        {
            error = "Wrong patch format";
            return false;
        }
        entry = patches.front();
    }
    // ReadFile answers with an error text, so an empty answer is success. An empty entry counts as
    // unreadable.
    if (tree.IsFolder(entry) || !tree.ReadFile(entry, data).empty() || data.GetLength() == 0)
    {
        error = "Error reading patch";
        return false;
    }
    return true;
}

// These types have a fixed home whatever number the head gives: "host 7 : Mixer" still goes to
// slot 26. Any other type goes where its head says, and a head without a number gives 0, which
// ParsePatch refuses.
int SlotOfType(const std::string& type, int64_t headSlot)
{
    if (type == "Strandel 3" || type == "Strandel 2")
        return 1;
    if (type == "Recorder")
        return 4;
    if (type == "Mixer")
        return 26;
    if (type == "Keyboard")
        return 33;
    if (type == "Patch Settings")
        return 34;
    if (type == "MIDI Control")
        return 32;
    return int(headSlot);
}
}

// ASCII digits only, with no sign or blanks; an empty text is not a number.
bool IsDecimalNumber(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Modules are created in the player while the text is being read, whereas the layout only goes
// into root. A false return can therefore leave a partly built rack, which the callers replace by
// the default one. A true return may come with an error text when single blocks failed.
bool StrandelInterface::ParsePatch(FileTree& tree, const std::string& entryName, RackLayoutNode& root,
                                   std::string& error)
{
    auto* player = GetEngine().GetPlayer(0);
    if (player == nullptr)
        return false;
    std::string entry;
    ByteBuffer data;
    if (!ReadPatchText(tree, entryName, entry, data, error))
        return false;

    TreeTextReader reader(reinterpret_cast<const char*>(data.GetData()), data.GetLength());
    const char* nameToken = reader.NextToken();
    std::string patchName = nameToken != nullptr ? nameToken : "";
    StripQuotesInPlace(patchName);
    if (!reader.Expect(":") || !reader.Expect("Patch") || !reader.Expect("{"))
    {
        error = "Error Parsing patch: " + entry;
        return false;
    }
    // Named by the text's own first token, not by the file name, so the modules find their files
    // even after the patch was renamed.
    FileTree* folder = tree.OpenFolder(patchName);
    RackLayoutNode* current = &root;
    bool mixerSeen = false, highColumnOpened = false;

    for (;;)
    {
        int64_t headSlot = 0;
        std::string type;
        int blockStart = 0; // a module that cannot be built keeps the text from here
        const auto head = ReadBlockHead(reader, headSlot, type, &blockStart);
        if (head == BlockHead::end)
            break;
        if (head == BlockHead::noColon)
            continue;
        if (head == BlockHead::unclosedSuffix)
        {
            error = "Error reading Patch: " + entry;
            return false;
        }
        const int slot = SlotOfType(type, headSlot);
        // A block without a usable slot is reported and skipped, and the rest of the patch still
        // loads.
        if (slot < 1)
            error = "Error parsing patch";
        else
        {
            TreeTextNode block(TreeTextNode::container);
            // Parsing works on a copy, so reader stays at the start of the block for the later
            // SkipBlock, whatever happens here. A block that does not parse or nests too deeply
            // gives the module no tree, only the folder.
            TreeTextReader look(reader);
            LoadData loadData;
            if (look.ParseChildren(block) && !look.NestingExceeded())
                loadData.tree = &block;
            loadData.folder = folder;

            if (!type.empty() && type != "None")
            {
                // This slot's module is expected to exist already, so it gets the state loaded
                // instead of being created again.
                if (slot == kMidiControlSlot)
                {
                    if (auto* holder = player->GetPluginManager(slot); holder != nullptr && loadData.HasTree())
                        holder->LoadState(loadData);
                }
                else
                {
                    std::string message;
                    CreateModule(message, slot, type, loadData, false);
                    if (!message.empty())
                    {
                        error = message;
                        // A message alone does not mean the module is missing. Only when the slot
                        // stayed empty is the block's text kept, so that the next save can write
                        // it back.
                        if (slot < VoderirPlayer::kNumSlots && player->GetPluginManager(slot)->IsEmpty())
                        {
                            // Another copy of reader, used to find the end of the block: the kept
                            // text runs from just after the head's colon to that point.
                            TreeTextReader block(reader);
                            if (block.SkipBlock())
                                KeepUnbuiltModule(*this, slot, type,
                                                  std::string(reinterpret_cast<const char*>(data.GetData()) + blockStart,
                                                              size_t(block.GetPosition() - blockStart)),
                                                  message, folder);
                        }
                    }
                }
                // Slot numbers come from the text, so this bound has to hold before the slot's
                // info is read.
                if (slot < VoderirPlayer::kNumSlots)
                {
                    // The column is chosen before the host is inserted, so a module that opens one
                    // becomes its first host. The Mixer opens one, and so does each Chain ahead of
                    // it; a Chain after the Mixer stays in the current column.
                    if (type == "Mixer")
                    {
                        current = &root.InsertChild(root.GetNumChildren());
                        mixerSeen = true;
                    }
                    else if (type == "Chain" && !mixerSeen)
                        current = &root.InsertChild(root.GetNumChildren());
                    else if (slot > kLastControlSlot && !highColumnOpened)
                    {
                        current = &root.InsertChild(root.GetNumChildren());
                        // An empty first child, with no host value, comes ahead of the hosts in
                        // this column.
                        current->InsertChild(0);
                        highColumnOpened = true;
                    }
                    // Zero means that the slot has no host, and nothing is placed for it.
                    const int hostId = player->GetSlotInfo(slot)->hostId.load();
                    // The split-input slot runs from the output stage, outside the layout.
                    if ((slot < kFirstControlSlot || slot > kLastControlSlot) && slot != VoderirPlayer::kSplitInputSlot
                        && hostId != 0)
                        current->InsertChild(current->GetNumChildren()).SetValue(hostId);
                }
            }
        }
        // The one place where reader passes the block, reached also for "None" and refused slots,
        // so that the next round starts at a head.
        if (!reader.SkipBlock())
        {
            error = "Error loading plugin " + type + " in patch " + entry;
            return false;
        }
    }
    if (!reader.Expect("}"))
    {
        error = "Error reading Patch: " + entry;
        return false;
    }
    return true;
}

namespace
{
// Walks the patch text's module blocks without building anything: their types into types, and
// whether the text is whole (its head, every block closed, the closing brace).
bool WalkPatchBlocks(FileTree& tree, const std::string& entryName, std::vector<std::string>& types)
{
    std::string entry, error;
    ByteBuffer data;
    if (!ReadPatchText(tree, entryName, entry, data, error))
        return false;
    TreeTextReader reader(reinterpret_cast<const char*>(data.GetData()), data.GetLength());
    reader.NextToken();
    if (!reader.Expect(":") || !reader.Expect("Patch") || !reader.Expect("{"))
        return false;
    for (;;)
    {
        int64_t headSlot = 0;
        std::string type;
        const auto head = ReadBlockHead(reader, headSlot, type);
        if (head == BlockHead::end)
            return reader.Expect("}");
        if (head == BlockHead::unclosedSuffix)
            return false;
        if (head == BlockHead::noColon)
            continue;
        if (!type.empty() && type != "None")
            types.push_back(type);
        if (!reader.SkipBlock())
            return false;
    }
}
}

// One entry per block in text order, duplicates included. If the text breaks off, the types found
// up to there are still returned.
std::vector<std::string> ListPatchModuleTypes(FileTree& tree, const std::string& entryName)
{
    std::vector<std::string> types;
    WalkPatchBlocks(tree, entryName, types);
    return types;
}

bool IsWholePatch(FileTree& tree, const std::string& entryName)
{
    std::vector<std::string> types;
    return WalkPatchBlocks(tree, entryName, types);
}
