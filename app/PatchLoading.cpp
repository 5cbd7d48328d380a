// Loading a patch by name, path, step or number from the patch folder, or from a host's state
// block; every load runs inside the player's mute cycle and under the player lock.
#include "app/UnreadableState.h"
#include "app/OpatchImport.h"
#include "app/PatchStepOrder.h"
#include "app/StrandelInterface.h"
#include "app/UserDataFolder.h"
#include "engine/RackLayoutNode.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/ArchiveFileTree.h"
#include "modules/framework/DataFiles.h"
#include "modules/framework/MotherFileTree.h"
#include "modules/framework/PreparedPluginInstances.h"
#include "platform/Paths.h"
#include "platform/SafeText.h"
#include "modules/framework/FolderWalk.h"

#include <thread>

namespace
{
// Raises the mute request, lets the audio thread see it, takes the player lock; the reverse on
// the way out, after the audio thread has taken the rebuilt tables.
class MuteCycle
{
public:
    // The request goes up first, so the audio thread has 50 ms to see it while this thread does
    // not yet hold the lock. On the way out the wait for audio blocks comes first, still muted and
    // locked; the request drops next and the lock goes last.
    explicit MuteCycle(VoderirPlayer& p) : player(p)
    {
        player.muteRequested.store(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        player.GetPlayerLock().enter();
    }
    ~MuteCycle()
    {
        WaitForPlayerBlock(player);
        player.muteRequested.store(0);
        player.GetPlayerLock().exit();
    }

private:
    VoderirPlayer& player;
};

bool IsMiniPatchName(const std::string& name)
{
    for (const char* n : { "CORVANE MINI", "STRANDEL MINI", "STRANDEL HEX MINI" })
        if (name == n)
            return true;
    return false;
}

// A sign and at least one digit: "+1" and "-12" are steps, a lone "+" and "+x" are not.
bool IsStep(const std::string& t)
{
    return t.size() >= 2 && (t[0] == '+' || t[0] == '-') && IsDecimalNumber(t.substr(1));
}

// Goes by last access time, which LoadPatch sets after a successful ".patch" load. On equal times
// the first file found stays, and only plain files count, not patches kept as folders. An empty
// File means there was no candidate.
juce::File MostRecent(const juce::File& folder)
{
    juce::File best;
    juce::Time bestTime(0);
    if (folder.isDirectory())
        for (const auto& entry : WalkFolder(folder, "*.patch", juce::File::findFiles))
            if (const auto t = entry.getFile().getLastAccessTime(); t > bestTime)
            {
                best = entry.getFile();
                bestTime = t;
            }
    return best;
}

// Expects digits only. The cap of 2^40 is applied after every digit, so n * 10 + 9 stays far
// inside int64_t and a longer run of digits just stays at the cap.
int64_t ParseBounded(const std::string& digits)
{
    int64_t n = 0;
    for (char c : digits)
        n = std::min<int64_t>(n * 10 + (c - '0'), int64_t(1) << 40);
    return n;
}
}

// Needs two new blocks: if the counter reads 100 at the start, 101 is not enough, since that block
// may have begun earlier, and 102 ends the wait. After ten polls of about 1 ms it returns anyway,
// so a host that is not running audio cannot hang a load.
void WaitForPlayerBlock(VoderirPlayer& player)
{
    player.CommitModulations();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int start = player.GetBlockCountForUI();
    for (int i = 0; i < 10; ++i)
    {
        if (player.GetBlockCountForUI() > start + 1)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

juce::File StrandelInterface::GetPatchesFolder() const
{
    return juce::File(juce::String(GetUserDataFolder("Patches/" + productName.toStdString())));
}

std::vector<std::string>& StrandelInterface::GetPatchFileList(bool rescan)
{
    if (rescan || patchFileList.empty())
        patchFileList.clear();
    return patchFileList;
}

// Compares the digits before " _" as a number, so a name starting "012 _" answers to 12. A name
// with anything but digits there is passed over, and the first match in list order wins. An empty
// string means no match.
std::string StrandelInterface::FindPatchByNumber(int n)
{
    if (n >= 1000)
        return {};
    for (const auto& path : patchFileList)
    {
        std::string name(strandel::paths::FileName(path));
        name = name.substr(0, name.find(" _"));
        if (IsDecimalNumber(name) && ParseBounded(name) == n)
            return path;
    }
    return {};
}

// Tries the text as "Recent", then as a step or number, and last as a path or a name below the
// patch folder. An empty File stands for "nothing found", which LoadPatch reports as an error.
juce::File StrandelInterface::ChoosePatchFile(const std::string& text)
{
    const auto folder = GetPatchesFolder();
    if (text == "Recent")
        return MostRecent(folder);
    if (IsStep(text) || IsDecimalNumber(text))
    {
        const auto list = SortedPatches(folder);
        const int64_t count = list.size();
        if (count == 0)
            return {};
        int64_t index = 0;
        // A plain number is a zero-based index into the sorted list: "0" is the first patch, and
        // in a list of 5 a "5" finds nothing. Unlike a step it does not wrap.
        if (IsDecimalNumber(text))
            index = ParseBounded(text);
        else
        {
            const int64_t step = ParseBounded(text.substr(1)) * (text[0] == '-' ? -1 : 1);
            const juce::File current(strandel::TextFromBytes(currentPatch.currentPatchPath));
            // Stays -1 when the current patch is not in the list, so that "+1" lands on index 0.
            int64_t at = -1;
            for (int i = 0; i < list.size(); ++i)
                if (!currentPatch.currentPatchPath.empty() && list[i] == current)
                    at = i;
            index = SteppedPatchIndex(at, step, count);
        }
        return index < count ? list[int(index)] : juce::File();
    }
    const auto name = strandel::TextFromBytes(text);
    const auto file = strandel::paths::IsLocalAbsolutePath(text) ? juce::File(name) : folder.getChildFile(name);
    return file.exists() ? file : juce::File();
}

// Returns true only when the requested rack was built. The error text is no measure of that: an
// import sets it on success too, and a patch with one failed module loads with the module's
// message in it.
bool StrandelInterface::LoadPatch(const std::string& text, std::string& error)
{
    auto* player = GetEngine().GetPlayer(0);
    if (player == nullptr)
        return false;
    Log("Loading Patch: " + strandel::TextFromBytes(text));
    hostState.MarkLoaded();

    if (text.empty() || text == "HALVARD AMP" || text == "INTRODUCTION" || IsMiniPatchName(text))
    {
        const MuteCycle cycle(*player);
        if (text.empty())
            BuildDefaultPatch({});
        else if (text == "HALVARD AMP")
            BuildAmpPatch();
        else if (text == "INTRODUCTION")
            BuildIntroductionPatch();
        else
            BuildMiniPatch(); // the three mini names: the builder picks the edition's own
        return true;
    }

    // An empty File has no extension, so it passes both file branches below with no tree and no
    // document, and gets its error message once the cycle has begun.
    const auto chosen = ChoosePatchFile(text);
    // The file is opened and its hosted plug-ins made before the player lock is taken: making
    // them waits for the message thread, which may be waiting for that lock.
    std::unique_ptr<FileTree> tree;
    // A patch is either one archive file or a folder of the same form; for a folder the tree is
    // rooted at its parent, so that the patch's own name is the entry to look up in both cases.
    if (chosen.hasFileExtension(".patch"))
    {
        if (chosen.existsAsFile())
            tree = OpenArchiveFile(chosen);
        else if (chosen.isDirectory())
            tree = std::make_unique<MotherFileTree>(chosen.getParentDirectory(), chosen.getFileName().toStdString(), false);
    }
    // A damaged file leaves the rack as it is: nothing of it has been cleared yet.
    if (chosen.hasFileExtension(".patch") && (tree == nullptr || !IsWholePatch(*tree, chosen.getFileName().toStdString())))
    {
        error = "Unknown format: " + chosen.getFullPathName().toStdString();
        Log("Patch not loaded, the rack stays as it was: " + strandel::TextFromBytes(error));
        return false;
    }
    // An older patch is read here too, so that the plug-ins it names are made ahead as well.
    const auto document = chosen.hasFileExtension(".opatch") && chosen.existsAsFile() ? opatch::ReadDocument(chosen) : nullptr;
    std::vector<std::string> types;
    if (tree != nullptr)
        types = ListPatchModuleTypes(*tree, chosen.getFileName().toStdString());
    else if (document != nullptr)
        types = opatch::ModuleTypes(*document);
    // Declared before the mute cycle and so destroyed after it: the prepared instances outlast the
    // whole build, and their scope ends only when the player lock has been released.
    const prepared_plugins::Scope hosted(GetEngine(), DescribeHostedPlugins(types));
    const MuteCycle cycle(*player);

    bool loaded = false;
    if (chosen == juce::File())
        error = "Could not find patch: " + text;
    else if (chosen.hasFileExtension(".opatch"))
    {
        std::string message;
        ImportReadOPatch(message, chosen.getFullPathName().toStdString(), document.get());
        // A file that could not be read leaves the default rack behind; a built rack counts as loaded.
        loaded = message != opatch::kNotFound && message != opatch::kUnreadable;
        error = message.empty() ? "Importing STRANDEL 2 patches is only partially working. " : message;
    }
    else if (chosen.hasFileExtension(".patch"))
    {
        // The default rack is the base that ParsePatch then builds the patch's modules into, and
        // it carries the chosen path as the current patch.
        BuildDefaultPatch(chosen.getFullPathName().toStdString());
        if (tree == nullptr)
            error = "Unknown format";
        else
        {
            // The layout is parsed into a local tree and copied to the player only when the whole
            // text was read, so a failed parse never publishes half a layout.
            RackLayoutNode layout;
            if (ParsePatch(*tree, chosen.getFileName().toStdString(), layout, error))
            {
                player->GetLayout().CopyFrom(layout);
                player->PublishLayout();
                // This is what a later "Recent" looks at.
                chosen.setLastAccessTime(juce::Time::getCurrentTime());
                loaded = true;
                RackChanged();
            }
        }
    }
    else
        error = "Unknown format";

    // A parse that failed midway may already have created modules, so the rack is reset instead of
    // being left mixed.
    if (!loaded)
    {
        Log("Patch not loaded, the default rack instead: " + strandel::TextFromBytes(error));
        BuildDefaultPatch({});
    }
    return loaded;
}

// A null keep means a new state from the host; otherwise the same patch is being rebuilt and keep
// holds the identity to put back after the reset. Unlike LoadPatch, an unreadable block also ends
// in the default rack.
bool StrandelInterface::LoadDAWPatch(const void* bytes, size_t size, std::string& error, const CurrentPatch* keep)
{
    auto* player = GetEngine().GetPlayer(0);
    if (player == nullptr)
        return false;
    Log("Loading Patch in DAW");
    hostState.MarkLoaded();
    auto tree = bytes != nullptr ? OpenCompressedArchive(bytes, size) : nullptr;
    const prepared_plugins::Scope hosted(GetEngine(), tree != nullptr ? DescribeHostedPlugins(ListPatchModuleTypes(*tree, {}))
                                                                      : std::vector<juce::PluginDescription>());
    const MuteCycle cycle(*player);

    // A state block has no file path, so the name comes from its single ".patch" entry, cut at the
    // first dot: "Bass.patch" gives "Bass". With no such entry, or several, it stays "Default".
    std::string name = "Default";
    if (tree != nullptr)
    {
        std::vector<std::string> patches;
        if (tree->ListFiles(patches, false, ".patch") == 1)
            name = patches.front().substr(0, patches.front().find('.'));
    }
    BuildDefaultPatch(name);

    bool loaded = false;
    if (tree == nullptr)
        error = "Unknown format";
    else
    {
        RackLayoutNode layout;
        // The empty entry name makes the reader take the tree's only ".patch" entry.
        if (ParsePatch(*tree, {}, layout, error))
        {
            player->GetLayout().CopyFrom(layout);
            player->PublishLayout();
            loaded = true;
        }
    }
    if (!loaded)
    {
        Log("Patch not loaded, the default rack instead: " + strandel::TextFromBytes(error));
        BuildDefaultPatch({});
        // Runs after the reset, and only for a block that came from the host with content; the
        // error the caller sees is then the text returned here.
        if (keep == nullptr && bytes != nullptr && size > 0)
            error = KeepUnreadableState(*this, bytes, size, UnreadableStateReason(tree != nullptr, error));
    }
    else if (keep == nullptr)
        RackChanged();
    else
    {
        // The rebuilt rack is still the same patch: its name, path and rows stay; the serial
        // is the reset's new one, since every module is new.
        currentPatch.currentPatchPath = keep->currentPatchPath;
        currentPatch.marker = keep->marker;
        currentPatch.rackRows = keep->rackRows.load();
    }
    return loaded;
}
