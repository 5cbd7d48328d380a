// Writing the rack as patch text into an archive: a patch file or a host's state block.
#include "app/ByteBuffer.h"
#include "app/StrandelInterface.h"
#include "engine/PluginManager.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/ArchiveFileTree.h"
#include "modules/framework/PlaceholderProcessor.h"
#include "modules/framework/VSTHostProcessor.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int kPatchSettingsSlot = 34, kMidiControlSlot = 32, kKeyboardSlot = 33;

// A blank alone needs no quotes, but brackets do: quoted, "Name (x)" is read back as one token.
bool NeedsQuotes(const std::string& type)
{
    return type.find_first_of("-+=?!@#$%^&*(){}[]<>_,.;'|/~`") != std::string::npos || !ByteBuffer::IsQuotable(type);
}

std::string Indent(int level) { return std::string(size_t(level > 0 ? level : 0) * 3, ' '); }

bool IsNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
}
}

// Writes one block in the form ParsePatch reads. Without a processor the type is "None" with an
// empty body, which the reader skips. Larger data goes into folder, which SaveState is handed
// along with the text buffer.
std::string StrandelInterface::WriteModuleBlock(int slot, VSTHostProcessor* processor, FileTree* folder, int level)
{
    // A module that could not be built goes back as the patch had it.
    if (auto* placeholder = dynamic_cast<PlaceholderProcessor*>(processor))
    {
        // The files kept for the module go back beside its text, or the block would refer to
        // entries that the new archive lacks.
        if (folder != nullptr)
            for (const auto& [name, bytes] : placeholder->GetEntries())
                folder->WriteFile(name, bytes.data(), int(bytes.size()));
        // The kept text starts just after the old head's colon, so only the head is written anew,
        // with the slot the module has now.
        return Indent(level) + "host " + std::to_string(slot) + " :" + placeholder->GetBlockText() + "\n";
    }
    std::string type = processor != nullptr ? processor->GetName() : "None";
    if (NeedsQuotes(type))
        type = "\"" + ByteBuffer::QuotableText(type) + "\"";
    std::string text = Indent(level) + "host " + std::to_string(slot) + " : " + type + "\n" + Indent(level) + "{\n";
    if (processor != nullptr)
    {
        ByteBuffer state;
        // When nothing was saved, the block keeps its braces and stays empty.
        if (processor->SaveState(state, folder))
        {
            int inner = level + 1;
            text += state.ToIndentedText(inner);
        }
    }
    return text + Indent(level) + "}\n";
}

// Goes depth first and writes a node's module before those of its children. The reader inserts
// hosts in text order, so this order carries the layout into the file.
void StrandelInterface::WriteChainModules(const RackLayoutNode& node, VoderirPlayer& player, FileTree* folder,
                                          std::string& text, int level)
{
    for (int i = 0; i < node.GetNumChildren(); ++i)
    {
        const auto* child = node.GetChild(i);
        // A node with value 0 only groups others; its children are still visited.
        if (child->GetValue() != 0)
        {
            const int slot = player.FindSlotOfHost(child->GetValue());
            if (slot >= 0)
                if (const auto processor = player.GetPluginManager(slot)->GetProcessor())
                    text += WriteModuleBlock(slot, processor.get(), folder, level);
        }
        WriteChainModules(*child, player, folder, text, level);
    }
}

static bool ContainsHost(const RackLayoutNode& node, int host)
{
    for (int c = 0; c < node.GetNumChildren(); ++c)
        if (node.GetChild(c)->GetValue() == host || ContainsHost(*node.GetChild(c), host))
            return true;
    return false;
}

// Expects the caller to hold the player lock, as the save methods here do. Patch settings come
// first, then the modules in layout order, and last those with no place in the layout.
bool WritePatchToArchive(StrandelInterface& itf, FileTree& tree, const std::string& fileName, VoderirPlayer& player)
{
    // The reader opens the module folder by the name the text gives.
    const std::string name = ByteBuffer::QuotableText(fileName);
    std::string text = "\"" + name + "\" : Patch\n{\n";
    // The audio side's posted changes are part of what is saved.
    player.FoldAudioEdits();
    FileTree* folder = tree.OpenFolder(name, true);
    const auto block = [&](int slot) {
        // The pointer returned by GetProcessor lives until the call is over, so the processor
        // stays alive while it is being written.
        return itf.WriteModuleBlock(slot, player.GetPluginManager(slot)->GetProcessor().get(), folder, 1);
    };
    text += block(kPatchSettingsSlot);
    const RackLayoutNode layout(player.GetLayout());
    itf.WriteChainModules(layout, player, folder, text, 1);
    // The split-input slot is run by the output stage, not placed in the layout: without its
    // own block a saved amp rack would come back without its amp.
    const int splitSlot = VoderirPlayer::kSplitInputSlot;
    const int splitHost = player.GetSlotInfo(splitSlot)->hostId.load();
    // Skipped when the layout already holds this host, since WriteChainModules has then written it
    // and a second block would load it twice.
    if (!player.GetPluginManager(splitSlot)->IsEmpty() && (splitHost == 0 || !ContainsHost(layout, splitHost)))
        text += block(splitSlot);
    for (int slot : { kMidiControlSlot, kKeyboardSlot })
        if (!player.GetPluginManager(slot)->IsEmpty())
            text += block(slot);
    text += "}";
    // The only ".patch" entry written here, which lets a state block be loaded without knowing its
    // name.
    return tree.WriteFile(fileName + ".patch", text.data(), int(text.size()));
}

bool StrandelInterface::SavePatchFile(const juce::File& file)
{
    auto* player = GetEngine().GetPlayer(0);
    if (player == nullptr)
        return false;
    // The archive is put together in memory under the lock and saved to disk after the lock is
    // released, so slow storage does not hold up the player.
    ArchiveFileTree tree;
    {
        const juce::ScopedLock sl(player->GetPlayerLock());
        if (!WritePatchToArchive(*this, tree, file.getFileNameWithoutExtension().toStdString(), *player))
            return false;
    }
    return tree.Save(file.withFileExtension(".patch").getFullPathName().toStdString());
}

namespace
{
// The patch name a host state block carries for the current patch text or path.
std::string StateName(const std::string& path)
{
    // A path gives its stem, so "Lead.patch" in some folder becomes "Lead". Other text is used
    // only if it is all ASCII letters, digits and blanks: "Soft Pad" stays, "a_b" becomes
    // "Default".
    if (strandel::paths::IsAbsolutePath(path))
    {
        const std::string stem(strandel::paths::FileNameWithoutExtension(path));
        if (!stem.empty())
            return stem;
    }
    else if (!path.empty() && std::all_of(path.begin(), path.end(), IsNameCharacter))
        return path;
    return "Default";
}
}

bool StrandelInterface::SavePatchToState(const std::string& path, ByteBuffer& out)
{
    auto* player = GetEngine().GetPlayer(0);
    if (player == nullptr)
        return false;
    ArchiveFileTree tree;
    // A host may ask for its state while a command thread rebuilds the rack.
    const juce::ScopedLock sl(player->GetPlayerLock());
    return WritePatchToArchive(*this, tree, StateName(path), *player) && tree.SaveTo(out);
}

bool StrandelInterface::TrySavePatchToState(ByteBuffer& out, CurrentPatch* saved)
{
    auto* player = GetEngine().GetPlayer(0);
    if (player == nullptr)
        return false;
    // Does not wait: if another thread holds the lock, for example during a load, the caller gets
    // false at once and can try again later.
    const juce::ScopedTryLock sl(player->GetPlayerLock());
    if (!sl.isLocked())
        return false;
    // Copied under the same lock as the archive is written, so the saved identity and the rack
    // belong together.
    if (saved != nullptr)
        *saved = currentPatch;
    ArchiveFileTree tree;
    return WritePatchToArchive(*this, tree, StateName(currentPatch.currentPatchPath), *player) && tree.SaveTo(out);
}

bool StrandelInterface::SavePatchToState(const std::string& path, juce::MemoryBlock& out)
{
    ByteBuffer buffer;
    if (!SavePatchToState(path, buffer))
        return false;
    // Adds to what out already holds; on failure out is left untouched.
    out.append(buffer.GetData(), size_t(buffer.GetLength()));
    return true;
}
