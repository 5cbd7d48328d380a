/*
 * Carries out rack actions as commands: Invoke does the work itself or starts it, and IsFinished
 * then tells when it has ended. Slow work runs on a worker thread, which writes result and then
 * sets done; paths that need no worker set the same pair through FinishWithout. Commands that ask
 * for a file stay unfinished until the chooser's answer arrives, and that answer either ends them
 * or starts the job. The jobs built here capture copies or shared buffers, so they do not read the
 * fields of the concrete command.
 */
#include "app/InterfaceCommand.h"

#include "app/ModuleChoice.h"
#include "app/UnreadableState.h"

#include "engine/PluginManager.h"
#include "engine/RackLayoutNode.h"
#include "engine/SlotInfo.h"
#include "engine/VoderirPlayer.h"
#include "modules/framework/LoadData.h"
#include "platform/SafeText.h"
#include "platform/WebBrowser.h"
#include "scanner/PluginScanner.h"

#include <limits>

namespace
{
using Flags = juce::FileBrowserComponent::FileChooserFlags;

juce::String FromBytes(const std::string& text) { return strandel::TextFromBytes(text); }

VoderirPlayer* PlayerOf(StrandelInterface* itf) { return itf != nullptr ? itf->GetEngine().GetPlayer(0) : nullptr; }

void CloseWindows(StrandelInterface* itf)
{
    if (auto* player = PlayerOf(itf))
        player->CloseAllPluginWindows();
}

// Any text returned here becomes the command's message, and a missing slot holder is reported the
// same way as a failed load.
juce::String LoadResourceInto(StrandelInterface* itf, int slot, const std::string& path)
{
    auto* holder = itf->GetSlotHolder(slot);
    if (holder == nullptr)
        return "Loading resource to noone";
    return FromBytes(holder->LoadResource(path));
}
} // namespace

class ThreadCommand::Worker final : public juce::Thread
{
public:
    Worker(const juce::String& name, std::function<void()> job) : juce::Thread(name), work(std::move(job)) {}
    // A timeout of -1 makes stopThread wait without limit; a finite one would let JUCE kill the
    // thread in the middle of its job.
    ~Worker() override { stopThread(-1); } // the job runs to its end: no worker outlives its command

private:
    void run() override { work(); }
    std::function<void()> work;
};

ThreadCommand::ThreadCommand(const juce::String& name, bool reports) : threadName(name), reportsMessage(reports) {}

// Joins the worker while result and done still exist, since the job writes both. Fields of a
// derived class are already gone by now, so a job that uses them needs StopJob in that class's own
// destructor.
ThreadCommand::~ThreadCommand() { worker.reset(); }

bool ThreadCommand::IsFinished(juce::String& message)
{
    // The acquire pairs with the release store of done: once true is seen here, the result written
    // before it is visible too.
    if (! done.load(std::memory_order_acquire))
        return false;
    // Without reportsMessage the caller's message is left untouched, even if the job returned
    // text.
    if (reportsMessage)
        message = result;
    return true;
}

void ThreadCommand::StartJob(std::function<juce::String()> job)
{
    // The lambda writes result first and done last, because a poll may read result as soon as done
    // is true. Replacing an earlier worker destroys it, which waits for its job to end.
    worker = std::make_unique<Worker>(threadName, [this, job = std::move(job)] {
        result = job();
        done.store(true, std::memory_order_release);
    });
    worker->startThread();
}

void ThreadCommand::StopJob() { worker.reset(); }

// Ends the command without a worker. It keeps the same order as a job, result before done, so
// IsFinished needs no special case.
void ThreadCommand::FinishWithout(const juce::String& message)
{
    result = message;
    done.store(true, std::memory_order_release);
}

void ThreadCommand::ChooseFile(const juce::String& title, const juce::File& initial, const juce::String& pattern,
                               int flags, std::function<void(const juce::File&)> answer)
{
    itf->ChooseFile(title, initial, pattern, flags, std::move(answer), chooser);
}

ScanForPluginsCommand::ScanForPluginsCommand(bool c, bool s, std::string key)
    : clean(c), scan(s), settingKey(std::move(key))
{
}

// Without a setting key the scan starts at once with no folder. With one, the user picks a folder,
// which is stored under that key and then scanned.
juce::String ScanForPluginsCommand::Invoke()
{
    if (settingKey.empty())
    {
        itf->ScanForPlugins(clean, scan, {});
        started.exchange(true);
        return {};
    }
    itf->ChooseFile("Select a folder", juce::File::getSpecialLocation(juce::File::userHomeDirectory), "*",
                    Flags::canSelectDirectories | Flags::useTreeView,
                    [this](const juce::File& chosen) {
                        const auto path = chosen.getFullPathName().toStdString();
                        // A cancelled chooser gives an empty File. Its empty path would pass
                        // IsStorableFolderPath, so it has to be ruled out separately or it would
                        // be saved as the setting.
                        if (chosen != juce::File() && ! IsStorableFolderPath(path))
                            refusal = UnstorableFolderMessage(path);
                        else if (chosen != juce::File())
                        {
                            itf->SetSetting(settingKey, path);
                            itf->ScanForPlugins(clean, scan, path);
                        }
                        // Set last, on every outcome: until then IsFinished returns false, so it
                        // does not look at refusal or the scanner too early.
                        started.exchange(true);
                    },
                    chooser);
    return {};
}

bool ScanForPluginsCommand::IsFinished(juce::String& message)
{
    if (! started.load())
        return false;
    // A refused folder started no scan, so the command ends here with its message instead of
    // asking the scanner.
    if (refusal.isNotEmpty())
    {
        message = refusal;
        return true;
    }
    // After a cancel no new scan was started, so this ends the command at once unless a scanner is
    // still busy.
    const auto scanner = itf->GetScanner();
    return scanner == nullptr || scanner->IsFinished();
}

bool IsStorableFolderPath(const std::string& path)
{
    // A double quote, carriage return or line feed anywhere in the path rejects it; an empty path
    // is accepted.
    return path.find_first_of("\"\r\n") == std::string::npos;
}

juce::String UnstorableFolderMessage(const std::string& path)
{
    return "Folder paths with quotes or line breaks cannot be used: " + juce::String::fromUTF8(path.c_str());
}

SelectFolderCommand::SelectFolderCommand(std::string key) : ThreadCommand("selectfolder", true), settingKey(std::move(key))
{
}

juce::String SelectFolderCommand::Invoke()
{
    ChooseFile("Select a folder", juce::File::getSpecialLocation(juce::File::userHomeDirectory), "*",
               Flags::canSelectDirectories | Flags::useTreeView, [this](const juce::File& chosen) {
                   const auto path = chosen.getFullPathName().toStdString();
                   // Every branch has to reach FinishWithout, since no worker runs that could set
                   // done for this command.
                   if (chosen == juce::File())
                       FinishWithout();
                   else if (! IsStorableFolderPath(path))
                       FinishWithout(UnstorableFolderMessage(path));
                   else
                   {
                       itf->SetSetting(settingKey, path);
                       FinishWithout();
                   }
               });
    return {};
}

LoadPatchCommand::LoadPatchCommand(std::string path) : PatchLoadCommand("loadpatchthread", true), patchPath(std::move(path)) {}

LoadPatchCommand::LoadPatchCommand(std::string path, const void* state, size_t size)
    : LoadPatchCommand(std::move(path))
{
    restoredState = std::make_shared<ByteBuffer>();
    // AppendBytes takes an int length, so the size is checked before the cast: with a 32-bit int
    // it must be below 1073741823. Null, empty or larger states leave the buffer empty, and Start
    // then treats the load as having no restored state.
    if (state != nullptr && size > 0 && size < size_t(std::numeric_limits<int>::max() / 2))
        restoredState->AppendBytes(state, int(size));
}

juce::String LoadPatchCommand::Invoke()
{
    CloseWindows(itf);
    // A path given at construction loads straight away; an empty one asks the user first.
    if (! patchPath.empty())
    {
        Start(patchPath);
        return {};
    }
    ChooseFile("Select the patch file to load...", itf->GetPatchesFolder(), "*.patch",
               Flags::openMode | Flags::canSelectFiles | Flags::useTreeView, [this](const juce::File& chosen) {
                   if (chosen == juce::File())
                       FinishWithout();
                   else
                       Start(chosen.getFullPathName().toStdString());
               });
    return {};
}

void LoadPatchCommand::Start(const std::string& chosen)
{
    patchPath = chosen;
    // The job holds its own reference to the restored bytes and its own copy of the path.
    StartLoad([target = itf, chosen, restored = restoredState] {
        std::string error;
        // Only a failed load with restored bytes gets here. The bytes are handed over to be kept,
        // and the text that comes back replaces the load's own error.
        if (!target->LoadPatch(chosen, error) && restored != nullptr && restored->GetLength() > 0)
            error = KeepUnreadableState(*target, restored->GetData(), size_t(restored->GetLength()),
                                        UnreadableStateReason(true, error));
        return FromBytes(error);
    });
}

LoadDAWPatchCommand::LoadDAWPatchCommand(const void* bytes, size_t size)
    : PatchLoadCommand("loadpatchthread", true), state(std::make_shared<ByteBuffer>())
{
    // A state beyond what a buffer holds stays empty: the load then reports an unknown format.
    if (bytes != nullptr && size > 0 && size < size_t(std::numeric_limits<int>::max() / 2))
        state->AppendBytes(bytes, int(size));
}

juce::String LoadDAWPatchCommand::Invoke()
{
    // Copying the shared pointer keeps the bytes alive for the job without duplicating them.
    StartLoad([target = itf, bytes = state] {
        std::string error;
        target->LoadDAWPatch(bytes->GetData(), size_t(bytes->GetLength()), error);
        return FromBytes(error);
    });
    return {};
}

juce::String MovePluginCommand::Invoke()
{
    CloseWindows(itf);
    auto* player = PlayerOf(itf);
    if (player == nullptr)
        return {};
    // Held from finding the node to moving the plugin, so that no other holder of this lock can
    // rebuild the tree in between and leave node dangling.
    const juce::ScopedLock sl(player->GetPlayerLock());
    RackLayoutNode* node = nullptr;
    // A target of none is valid: node stays null and is passed to MovePlugin like that.
    if (!target.IsNone())
    {
        player->ChangeLayout([&](RackLayoutNode& live) { node = target.Resolve(*player, live); });
        if (node == nullptr)
        {
            itf->Log("Module not moved: the chain it was dropped on is gone");
            return {};
        }
    }
    itf->MovePlugin(hostId, node);
    return {};
}

LoadPluginCommand::LoadPluginCommand(LayoutPlace t, juce::String n, bool th)
    : ThreadCommand("loadpluginthread", true), target(std::move(t)), name(std::move(n)), threaded(th)
{
}

// Reuses the slot whose host id the node already carries, else takes the first free slot from 6 to
// 31. A node with value 7, held by slot 9, gives 9; with value 0 and slots 6 and 7 taken, the
// result is 8. A null node counts as value 0. When nothing is free the result is -1.
int LoadPluginCommand::ChooseSlot(VoderirPlayer& player, const RackLayoutNode* node)
{
    const int id = node != nullptr ? node->GetValue() : 0;
    int found = 0;
    // Id 0 marks a free slot, so searching for it would match empty slots instead of the node's
    // module.
    if (id != 0)
        for (int s = 0; s < VoderirPlayer::kNumSlots; ++s)
            if (player.GetSlotInfo(s)->hostId.load() == id)
                found = s;
    // Here 0 means not found, so a match in slot 0 also falls through to the free slots.
    if (found != 0)
        return found;
    for (int s = 6; s <= 31; ++s)
        if (player.GetSlotInfo(s)->hostId.load() == 0)
            return s;
    return -1;
}

juce::String LoadPluginCommand::Invoke()
{
    CloseWindows(itf);
    // The place and the slot are found on the worker, as the load runs: the message thread never
    // waits there for the player lock, which another load may hold for its whole build.
    auto job = [target = itf, place = this->target, type = name] { return LoadAtPlace(*target, place, type); };
    // Unthreaded, the load runs inside Invoke and the command is already finished when Invoke
    // returns.
    if (threaded)
        StartJob(std::move(job));
    else
        FinishWithout(job());
    return {};
}

// Works in three steps: choose a slot under the player lock, load the module after releasing it,
// then write the module's host id into the node. The place is resolved again for the last step
// because the tree may have changed during the load, which would make the first node pointer
// stale.
juce::String LoadPluginCommand::LoadAtPlace(StrandelInterface& itf, const LayoutPlace& place, const juce::String& name)
{
    auto* player = itf.GetEngine().GetPlayer(0);
    int chosen = -1;
    if (player != nullptr)
    {
        // The place is found in the tree as it is now: a patch load queued ahead may have rebuilt it.
        const juce::ScopedLock sl(player->GetPlayerLock());
        RackLayoutNode* node = nullptr;
        if (!place.IsNone())
        {
            player->ChangeLayout([&](RackLayoutNode& live) { node = place.Resolve(*player, live); });
            if (node == nullptr)
            {
                itf.Log("Nothing loaded for " + name + ": the chain it was chosen for is gone");
                return {};
            }
        }
        chosen = ChooseSlot(*player, node);
    }
    // Also reached without a player, as chosen then keeps its initial -1.
    if (chosen < 0)
        return "No space for modules";
    const std::string error = LoadChosenModule(itf, chosen, name.toStdString());
    // The node changes through the player's publishing path, so the audio thread's copy runs the
    // new module from its first block.
    if (error.empty() && !place.IsNone())
        player->ChangeLayout([&](RackLayoutNode& live) {
            // The id is read after the load, when the slot carries its new module. If the place no
            // longer resolves, no node is changed.
            if (RackLayoutNode* node = place.Resolve(*player, live))
                node->SetValue(int32_t(player->GetSlotInfo(chosen)->hostId.load()));
        });
    return FromBytes(error);
}

juce::String CloseAllExternalVSTWindowsCommand::Invoke()
{
    CloseWindows(itf);
    return {};
}

juce::String ShowExternalPluginWindowCommand::Invoke()
{
    // A slot without a holder is passed over silently.
    if (auto* holder = itf->GetSlotHolder(hostSlot))
        holder->ShowWindow(aspect, large, larger, nullptr);
    return {};
}

ClearPatchCommand::ClearPatchCommand(bool th) : PatchLoadCommand("clearpatchthread", false), threaded(th) {}

juce::String ClearPatchCommand::Invoke()
{
    CloseWindows(itf);
    // Clearing is a patch load with an empty path. Its error text is dropped, in line with the
    // command being built not to report messages.
    auto job = [target = itf] {
        std::string ignored;
        target->LoadPatch({}, ignored);
        return juce::String();
    };
    if (threaded)
        StartLoad(std::move(job));
    else
        FinishWithout(RunLoad(job));
    return {};
}

namespace
{
// The rack view reads the current patch's name on the render thread under the player lock.
void SetCurrentPatchPath(StrandelInterface& itf, std::string path)
{
    auto* player = itf.GetEngine().GetPlayer(0);
    if (player == nullptr)
    {
        // Without a player there is no player lock to take, so the path is set directly.
        itf.currentPatch.currentPatchPath = std::move(path);
        return;
    }
    const juce::ScopedLock sl(player->GetPlayerLock());
    itf.currentPatch.currentPatchPath = std::move(path);
}
}

// Reports only a failed write: a save that silently fails would lose the user's work.
SavePatchCommand::SavePatchCommand() : ThreadCommand("savepatch", true) {}

// Chooses where the save dialog opens: at the current patch if it lies inside the patches folder,
// else at that folder. With patches in /u/Patches, /u/Patches/Mine/a.patch is kept, while
// /tmp/a.patch and anything below a Factory folder give /u/Patches.
juce::File SavePatchCommand::InitialFile(const juce::String& current, const juce::File& patches)
{
    // Both separators are tested, so the check does not depend on the platform's path style.
    if (current.isEmpty() || current.contains("/Factory/") || current.contains("\\Factory\\"))
        return patches;
    const juce::File file(current);
    return juce::File::isAbsolutePath(current) && file.isAChildOf(patches) ? file : patches;
}

juce::String SavePatchCommand::Invoke()
{
    const auto initial = InitialFile(FromBytes(itf->currentPatch.currentPatchPath), itf->GetPatchesFolder());
    ChooseFile("Please select the patch file to save...", initial, "*.patch",
               Flags::saveMode | Flags::useTreeView, [this](const juce::File& chosen) {
                   if (chosen == juce::File())
                   {
                       FinishWithout();
                       return;
                   }
                   // Replaces any extension the user typed: "lead" and "lead.txt" both become
                   // "lead.patch".
                   const auto written = chosen.withFileExtension(".patch");
                   // Only a written file becomes the current patch: a later save must not aim at
                   // a file that does not hold it.
                   if (! itf->SavePatchFile(written))
                   {
                       FinishWithout("Could not write file: " + written.getFullPathName());
                       return;
                   }
                   // The setter takes the player lock, because the path is read on another thread.
                   SetCurrentPatchPath(*itf, written.getFullPathName().toStdString());
                   FinishWithout();
               });
    return {};
}

juce::String SharePatchCommand::Invoke()
{
    const auto path = FromBytes(itf->currentPatch.currentPatchPath);
    // An empty or relative path becomes an empty File, whose missing name leads to the request to
    // save first.
    const juce::File file = juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File();
    if (file.getFileName().isEmpty())
        return "Please save your patch before sharing";
    RevealFolder(file.getParentDirectory());
    return {};
}

BrowseResourceCommand::BrowseResourceCommand(int s, std::string p)
    : ThreadCommand("browseresource", true), hostSlot(s), pattern(std::move(p))
{
}

// Runs in two stages: the chooser's answer starts the worker, and until then done stays false, so
// the command remains pending while the dialog is open.
juce::String BrowseResourceCommand::Invoke()
{
    ChooseFile("Select a file", juce::File::getSpecialLocation(juce::File::userHomeDirectory), FromBytes(pattern),
               Flags::openMode | Flags::canSelectFiles, [this](const juce::File& chosen) {
                   if (chosen == juce::File())
                   {
                       FinishWithout();
                       return;
                   }
                   StartJob([target = itf, slot = hostSlot, path = chosen.getFullPathName().toStdString()] {
                       return LoadResourceInto(target, slot, path);
                   });
               });
    return {};
}

LoadResourceCommand::LoadResourceCommand(int s, std::string p)
    : ThreadCommand("loadresource", true), hostSlot(s), resourcePath(std::move(p))
{
}

juce::String LoadResourceCommand::Invoke()
{
    StartJob([target = itf, slot = hostSlot, path = resourcePath] { return LoadResourceInto(target, slot, path); });
    return {};
}

// Turns a numeric kind into a new command that the caller has to take over. Kinds without a case,
// such as 6 and 7, give null, so the result must be checked before it is queued.
StrandelInterface::Command* MakeRunCommand(int host, int kind, const std::string& text)
{
    switch (kind)
    {
        case 0: return new ShowExternalPluginWindowCommand(host);
        case 1: return new CloseAllExternalVSTWindowsCommand();
        case 2: return new ClearPatchCommand(true);
        // With empty text the command opens a file chooser instead of loading a given path.
        case 3: return new LoadPatchCommand(text);
        case 4: return new SavePatchCommand();
        case 5: return new SharePatchCommand();
        case 8: return new BrowseResourceCommand(host, text);
        case 9: return new LoadResourceCommand(host, text);
        default: return nullptr;
    }
}
