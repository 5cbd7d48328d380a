#pragma once
// The interface's commands: created on any thread, queued, started and polled by the interface's
// timer on the message thread; blocking work runs on a worker thread of the command's own or in a
// file chooser's callback.

#include "app/ByteBuffer.h"
#include "app/HostStateKeeper.h"
#include "app/LayoutPlace.h"
#include "app/StrandelInterface.h"

#include <atomic>
#include <functional>

class StrandelInterface::Command
{
public:
    virtual ~Command() = default;
    // Starts the command; the text is its immediate message (empty: nothing to report).
    virtual juce::String Invoke() = 0;
    // True when done; may then overwrite message with the result.
    virtual bool IsFinished(juce::String& message)
    {
        juce::ignoreUnused(message);
        return true;
    }

    StrandelInterface* itf = nullptr; // set by whoever queues the command
};

// A command whose work runs on its own named thread. The thread is a member object rather than a
// base: a base would be joined only after the command's own parts (and its virtual table) are
// already gone. The job captures what it needs; done is raised (release) after the message is
// written, and read with acquire before the message is.
class ThreadCommand : public StrandelInterface::Command
{
public:
    ThreadCommand(const juce::String& threadName, bool reportsMessage);
    ~ThreadCommand() override;
    bool IsFinished(juce::String& message) override;

protected:
    // Runs job on the worker; the thread raises done when it returns.
    void StartJob(std::function<juce::String()> job);
    // Joins a running job (for subclasses whose job uses their own members).
    void StopJob();
    // Finishes without running anything (a cancelled dialog), or with a message of its own.
    void FinishWithout(const juce::String& message = {});
    // Opens a file chooser through the interface's seam; answer runs on the message thread.
    void ChooseFile(const juce::String& title, const juce::File& initial, const juce::String& pattern, int flags,
                    std::function<void(const juce::File&)> answer);

private:
    class Worker;

    const juce::String threadName;
    juce::String result;
    std::atomic<bool> done { false };
    const bool reportsMessage;
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<Worker> worker; // declared last: it ends first
};

class ScanForPluginsCommand : public StrandelInterface::Command
{
public:
    ScanForPluginsCommand(bool clean, bool scan, std::string settingKey);
    juce::String Invoke() override;
    bool IsFinished(juce::String& message) override;

private:
    const bool clean, scan;
    const std::string settingKey;
    std::unique_ptr<juce::FileChooser> chooser;
    std::atomic<bool> started { false };
    juce::String refusal; // written before started is raised
};

// directories.txt keeps folder paths unescaped between quotes: a path holding a quote or a line
// break would come back as another path, or as other settings.
bool IsStorableFolderPath(const std::string& path);
juce::String UnstorableFolderMessage(const std::string& path);

// Asks for a folder and stores it under a setting key; a cancelled dialog changes nothing.
class SelectFolderCommand : public ThreadCommand
{
public:
    explicit SelectFolderCommand(std::string settingKey);
    juce::String Invoke() override;
    const std::string& GetKey() const noexcept { return settingKey; }

private:
    const std::string settingKey;
};

// A command that replaces the rack: its place among the loads, which the host's state follows
// (HostStateKeeper). Its start drops what older loads held; its end, or its destruction unrun,
// drops what it held itself.
class PatchLoadCommand : public ThreadCommand
{
public:
    using ThreadCommand::ThreadCommand;
    ~PatchLoadCommand() override;
    uint64_t GetTicket() const noexcept { return ticket; }

protected:
    // Runs job on the worker between the start and the end of this load.
    void StartLoad(std::function<juce::String()> job);
    // The same on the calling thread.
    juce::String RunLoad(const std::function<juce::String()>& job);

private:
    const uint64_t ticket = HostStateKeeper::NextTicket();
};

class LoadPatchCommand : public PatchLoadCommand
{
public:
    explicit LoadPatchCommand(std::string path);
    // The restore of a remembered state that names the patch: when the patch cannot be loaded,
    // the state is kept as one that could not be read (KeepUnreadableState).
    LoadPatchCommand(std::string path, const void* state, size_t size);
    juce::String Invoke() override;
    const std::string& GetPatchPath() const noexcept { return patchPath; }

private:
    void Start(const std::string& chosen);
    std::string patchPath;
    std::shared_ptr<ByteBuffer> restoredState; // empty unless a restore
};

class LoadDAWPatchCommand : public PatchLoadCommand
{
public:
    LoadDAWPatchCommand(const void* state, size_t size);
    juce::String Invoke() override;
    const ByteBuffer& GetState() const noexcept { return *state; }

private:
    std::shared_ptr<ByteBuffer> state;
};

// A new sample rate or block size: the rack is saved on the message thread and loaded again from
// those bytes, so every module is rebuilt for the new values and the patch keeps its name and
// path. An instance that has no rack yet gets its start-up patch instead.
class ReloadRackCommand : public PatchLoadCommand
{
public:
    explicit ReloadRackCommand(std::string startUpPatch);
    ~ReloadRackCommand() override;
    juce::String Invoke() override;
    // From its queueing until it ends, an offline render waits for this reload (itf set first).
    void CountAsPending();
    bool IsFinished(juce::String& message) override;
    const std::string& GetStartUpPatch() const noexcept { return startUpPatch; }

private:
    // Saves the rack and starts the load; false while the rack is locked (tried again next tick).
    bool TryStart();
    const std::string startUpPatch;
    bool started = false;
    bool counted = false;
};

// The target is found again when the command runs (see LayoutPlace); none takes the module out
// of the layout.
class MovePluginCommand : public StrandelInterface::Command
{
public:
    MovePluginCommand(int hostId, LayoutPlace target) : hostId(hostId), target(std::move(target)) {}
    juce::String Invoke() override;
    int GetHostId() const noexcept { return hostId; }

private:
    const int hostId;
    const LayoutPlace target;
};

class LoadPluginCommand : public ThreadCommand
{
public:
    LoadPluginCommand(LayoutPlace target, juce::String name, bool threaded = true);
    juce::String Invoke() override;
    const LayoutPlace& GetTarget() const noexcept { return target; }
    const juce::String& GetName() const noexcept { return name; }

    // The slot a module for target goes to: the last slot record holding target's module id,
    // else the first empty slot from 6 to 31; -1 when none is free.
    static int ChooseSlot(VoderirPlayer& player, const RackLayoutNode* target);

private:
    // The load itself, on the worker: the place resolved, a slot chosen, the module made there.
    static juce::String LoadAtPlace(StrandelInterface& itf, const LayoutPlace& place, const juce::String& name);

    const LayoutPlace target;
    const juce::String name;
    const bool threaded;
};

class CloseAllExternalVSTWindowsCommand : public StrandelInterface::Command
{
public:
    juce::String Invoke() override;
};

class ShowExternalPluginWindowCommand : public StrandelInterface::Command
{
public:
    explicit ShowExternalPluginWindowCommand(int hostSlot) : hostSlot(hostSlot) {}
    juce::String Invoke() override;
    int GetHostSlot() const noexcept { return hostSlot; }

private:
    const int hostSlot;
    float aspect = 0.0f;
    bool large = false, larger = false;
};

class ClearPatchCommand : public PatchLoadCommand
{
public:
    explicit ClearPatchCommand(bool threaded = true);
    juce::String Invoke() override;

private:
    const bool threaded;
};

class SavePatchCommand : public ThreadCommand
{
public:
    SavePatchCommand();
    juce::String Invoke() override;
    // The file the dialog starts on: the current patch when it lies inside the patches folder
    // and not in a factory folder, else the patches folder.
    static juce::File InitialFile(const juce::String& currentPatchPath, const juce::File& patchesFolder);
};

class SharePatchCommand : public StrandelInterface::Command
{
public:
    juce::String Invoke() override;
};

class BrowseResourceCommand : public ThreadCommand
{
public:
    BrowseResourceCommand(int hostSlot, std::string pattern);
    juce::String Invoke() override;

private:
    const int hostSlot;
    const std::string pattern;
};

class LoadResourceCommand : public ThreadCommand
{
public:
    LoadResourceCommand(int hostSlot, std::string path);
    juce::String Invoke() override;

private:
    const int hostSlot;
    const std::string resourcePath;
};

// The module API's command kinds 0-5, 8 and 9 as commands; null for every other kind.
StrandelInterface::Command* MakeRunCommand(int host, int kind, const std::string& text);
