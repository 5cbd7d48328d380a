#pragma once
#include "app/HostStateKeeper.h"
#include "app/InterfaceLog.h"
#include "app/PatchNotice.h"
#include "app/PluginMetadata.h"
#include "app/RepeatedNoticeGate.h"
#include "engine/ExternalAudioSystem.h"
#include "engine/VoderirEngine.h"
#include "engine/VoderirEngineObserver.h"
#include "modules/framework/DownloadLimits.h"
#include "modules/framework/MotherModuleAPI.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ByteBuffer;
class FileTree;
class ModuleAPI;
class PluginManager;
class Processor2;
class RackLayoutNode;
class VoderirPlayer;
class VSTHostProcessor;
struct LoadData;
class PluginScanner;
class ServerInformation;
template <typename T, int Slots> class PointerFifo;
class JuceAudioSystem;
namespace juce { class AudioDeviceManager; }


// The host interface's record of the current patch.
struct CurrentPatch
{
    std::string currentPatchPath;
    int32_t patchSerial = 0;
    int32_t marker = 0;
    // Written by the patch settings panel and patch loads, read by the renderers' threads.
    std::atomic<int32_t> rackRows { 2 };
    // Why the rack is not the one asked for (a saved state that could not be read), until it
    // changes. It belongs to the instance, not to the patch: copies leave it out.
    PatchNotice notice;

    CurrentPatch() = default;
    CurrentPatch(const CurrentPatch& o)
        : currentPatchPath(o.currentPatchPath), patchSerial(o.patchSerial), marker(o.marker), rackRows(o.rackRows.load())
    {
    }
    CurrentPatch& operator=(const CurrentPatch& o)
    {
        currentPatchPath = o.currentPatchPath;
        patchSerial = o.patchSerial;
        marker = o.marker;
        rackRows.store(o.rackRows.load());
        return *this;
    }
};

// Instrument families chosen once from the short product name.
int GetInstrumentType(const juce::String& productName);

// The per-instance hub the processor owns: module API, log file, engine with its player, audio
// system, output stage, preferences, current patch, window sizes, scan state and the two command
// queues. Its 200 ms timer turns the audio thread's notices into messages and lines and runs the
// queued commands.
class StrandelInterface : public VoderirEngineObserver, public PlatformObserver, private juce::Timer
{
public:
    StrandelInterface(const juce::String& productName, const juce::String& version, bool beta, int wrapperType,
                      const juce::String& extraText, int instanceIndex, const juce::String& extraText2);
    ~StrandelInterface() override;

    void Log(const juce::String& text);
    void OnEngineMessage(int level, const std::string& text) override;
    struct Notification
    {
        int level = 0;
        juce::String text;
    };
    std::vector<Notification> GetNotifications() const;

    // Commands: queue A carries downloads, queue B everything else. Pushing takes ownership and
    // never blocks on the reader; the timer runs them on the message thread.
    class Command;
    enum class Queue { A, B };
    void PushCommand(Queue queue, Command* command);
    bool IsCommandQueueIdle();
    // The timer's work: the rack's tail, scan, housekeeping, queue A, queue B.
    void RunTimerTick();
    // The longest tail of the racks' processors as the timer last found it; any thread, even the
    // audio thread (one atomic load).
    double GetRackTailSeconds() const { return rackTailSeconds.load(std::memory_order_relaxed); }
    // Takes every waiting command out of a queue unrun (inspection).
    std::vector<std::unique_ptr<Command>> TakeQueuedCommands(Queue queue);
    // Starts a scan (scan), or forgets the scan results (clean) and rebuilds the lists; does
    // nothing while a scan runs.
    void ScanForPlugins(bool clean, bool scan, const std::string& folder);
    // Rebuilds the plug-in lists from the catalogue and the scan results, rereads the metadata
    // records and counts the instruments.
    void ReloadPluginMetadata();

    // Per-plug-in metadata: reads touch no file, every write rewrites the plug-in's record.
    bool HasPluginMark(const juce::String& name) const { return metadata.HasMark(name); }
    int GetPluginValue(const juce::String& name, int fallback) const { return metadata.GetValue(name, fallback); }
    bool GetPluginFlag(const juce::String& name) const { return metadata.GetFlag(name); }
    void SetPluginMark(const juce::String& name, bool on, int fallback);
    void SetPluginValue(const juce::String& name, int value, int fallback);
    void SetPluginFlag(const juce::String& name, bool value, int fallback);
    void SavePluginMetadata(const juce::String& name, int fallback);

    // File choosers: the default opens the system dialog; tests answer through their own.
    using FileAnswer = std::function<void(const juce::File&)>;
    using FileChooserSeam = std::function<void(const juce::String& title, const juce::File& initial,
                                               const juce::String& pattern, int flags, FileAnswer answer,
                                               std::unique_ptr<juce::FileChooser>& holder)>;
    void SetFileChooserSeam(FileChooserSeam seam);
    void ChooseFile(const juce::String& title, const juce::File& initial, const juce::String& pattern, int flags,
                    FileAnswer answer, std::unique_ptr<juce::FileChooser>& holder);
    static void CrashHandler(void* exceptionInformation);

    VoderirEngine& GetEngine() { return *ownedEngine; }
    ExternalAudioSystem& GetAudioSystem() { return *externalAudioSystem; }
    InterfaceLog& GetLog() { return log; }
    MotherModuleAPI& GetModuleAPI() { return api; }

    // The standalone program's device audio system, made on first use on the device manager the
    // shell registered (RegisterStandaloneDeviceManager); null in a plug-in host or without one.
    JuceAudioSystem* GetDeviceAudioSystem();
    // Replaces the device audio system by one on the given device manager.
    JuceAudioSystem* CreateDeviceAudioSystem(juce::AudioDeviceManager& deviceManager);
    // The standalone program's current device name; "?" in a host or without a device.
    juce::String GetAudioDeviceName();
    // The shell's seam: how the interface finds the standalone holder's device manager.
    static void RegisterStandaloneDeviceManager(std::function<juce::AudioDeviceManager*()> source);

    // Settings ("directories.txt" and the threading choice); a missing key is added empty.
    std::string GetSetting(const std::string& key);
    void SetSetting(const std::string& key, const std::string& value);

    // Plug-in scan state.
    void SetScanner(std::shared_ptr<PluginScanner> scanner);
    std::shared_ptr<PluginScanner> GetScanner() const;
    bool AbortScan();
    bool IsScanningPlugins() const;
    bool GetScanLine(juce::String& line);
    int GetInstrumentCount() const { return instrumentCount.load(); }
    void SetInstrumentCount(int count) { instrumentCount.store(count); }

    bool GetFocusParameter(int& host, int& parameter) const;
    void SetFocusParameter(int host, int parameter);
    void SetUIWindow(int width, int height, float dpi);
    WindowSize GetUIWindow(float& dpi) const;
    bool IsRemoteDisplay() const { return remoteDisplay; }

    void SetProcessingEnabled(bool enabled);
    bool IsProcessingEnabled() const { return processingEnabled; }
    void ClosePlayerWindows();
    void CloseAllPluginWindows();
    // Built-in patches and the tracker by instrument type.
    void LoadBasePatchModules();
    void LoadRemotePatch();
    void BuildLiveTrackPatch(const std::string& name);
    void BuildIntroductionPatch();
    void BuildMiniPatch();
    void BuildAmpPatch();
    void BuildSamplerPatch();
    void CreateTracker(const LoadData& loadData);
    bool SavePatchToState(const std::string& path, juce::MemoryBlock& out);

    // Modules and patches. The host-level module API every module is built on; null until the
    // interface has one (modules then cannot be created).
    void SetHostModuleAPI(ModuleAPI* api) noexcept { hostModuleApi = api; }
    ModuleAPI* GetHostModuleAPI() const noexcept { return hostModuleApi; }
    // The hosted plug-ins among module types, as the factory would find them.
    std::vector<juce::PluginDescription> DescribeHostedPlugins(const std::vector<std::string>& types);
    // Loads the named module into slot of the first player; the error text, empty on success.
    std::string CreateModule(std::string& error, int slot, const std::string& type, const LoadData& loadData,
                             bool clear);
    void BuildDefaultPatch(const std::string& name);
    bool LoadPatch(const std::string& nameOrPath, std::string& error);
    // The patch file a load text names ("Recent", a step, an index, a name or a path); none when
    // no file matches.
    juce::File ChoosePatchFile(const std::string& text);
    // keep, when given, is the patch record the loaded rack takes (a reload keeps name and path).
    bool LoadDAWPatch(const void* bytes, size_t size, std::string& error, const CurrentPatch* keep = nullptr);
    bool ParsePatch(FileTree& tree, const std::string& entry, RackLayoutNode& root, std::string& error);
    bool SavePatchFile(const juce::File& file);
    bool SavePatchToState(const std::string& path, ByteBuffer& out);
    // The current rack as a host state block, only when the player lock is free at once (a
    // loader may hold it for long); saved receives the current patch record it was saved with.
    bool TrySavePatchToState(ByteBuffer& out, CurrentPatch* saved = nullptr);

    // The host's state: the bytes of a pending start-up or restore load, else the rack as it is,
    // else (the rack being rebuilt) the last state saved. Never waits without limit.
    bool SaveHostState(juce::MemoryBlock& out);
    HostStateKeeper& GetHostState() noexcept { return hostState; }
    // The user changed the rack: a kept unreadable state and its notice end.
    void RackChanged();
    // True when the instance has a rack of its own: a patch load has begun, or a module sits
    // anywhere but in the base modules' slots.
    bool HasRack();
    // Lets a pending start-up or restore load finish, for at most timeoutMs (offline renders only:
    // on the message thread it runs the timer's work itself). True when nothing is pending.
    bool WaitForPendingLoad(int timeoutMs);
    // A load or a rebuild of the rack is pending, queued or asked for.
    bool IsRackChangePending();
    // Whether the crash handler is installed: only in the standalone program, since inside a host
    // it would replace the host's own signal handlers.
    static bool InstallsCrashHandler(int wrapperType) noexcept;
    std::string WriteModuleBlock(int slot, VSTHostProcessor* processor, FileTree* folder, int level);
    void WriteChainModules(const RackLayoutNode& node, VoderirPlayer& player, FileTree* folder, std::string& text,
                           int level);
    // Older patches (".opatch"): the message, empty when the import had nothing to report.
    std::string ImportOPatch(std::string& message, const std::string& path);
    // The same for a document read beforehand (null when the file at path could not be read).
    std::string ImportReadOPatch(std::string& message, const std::string& path, const juce::XmlElement* document);
    std::string ImportOPatchXml(std::string& message, const std::string& path, const juce::XmlElement* document);
    // Creates one imported module; true when it was created without a message of its own.
    bool AddImportedModule(int slot, const std::string& type, const std::string& state, std::string& message);

    // Accessors kept with the patch code.
    PluginManager* GetSlotHolder(int i);
    // The rack processor of a slot; empty for slot 0 and below.
    std::shared_ptr<Processor2> GetSlotProcessor(int slot);
    // The name of the processor in the tracker's slot (1), empty when the slot is empty.
    juce::String GetTrackerName();
    // A copy of the engine's plug-in list of that kind.
    juce::Array<juce::PluginDescription> GetPluginDescriptions(int kind);
    // Refills the engine's list of note and control modules (kind 2) with the built-in ones.
    void RebuildBuiltInList();
    bool IsJobRunning();
    const uint64_t* GetOnsetHistory();
    const uint64_t* GetOnsetGrid();
    void MovePlugin(int hostId, RackLayoutNode* target);
    juce::String GetProductName() const { return productName; }
    juce::String GetProductNameWithoutSpaces() const { return productName.removeCharacters(" "); }
    int GetInstrumentType() const { return instrumentType; }
    juce::String GetInstrumentName() const;
    bool IsInstrument(int t) const { return instrumentType == t || instrumentType == 100; }
    juce::String GetHostText() const { return hostText; }
    juce::String GetInstanceName() const { return productName + " #" + juce::String(instanceIndex); }
    int GetPlatformCode() const { return 3; }
    std::vector<std::string>& GetPatchFileList(bool rescan);
    std::string FindPatchByNumber(int n);
    juce::File GetPatchesFolder() const;

    // Downloads: each becomes a DownloadCommand on queue A, bounded by the limits set here.
    class DownloadCommand;
    void QueueDownload(const std::string& url, const std::string& folder, bool overwrite);
    void SetDownloadLimits(const DownloadLimits& limits);
    ServerInformation* GetServerInformation() const noexcept { return serverInformation.get(); }

    // Starts the player's live track at tempo; the other numbers are accepted for callers built
    // for the wider form and not used.
    bool StartLiveTrack(int32_t tempo, int32_t a, int32_t b, int32_t c, int32_t d);
    // The platform object's no-op notice and its window embedding (always succeeds here).
    void NotifyPlatform();
    bool EmbedPlatformWindow(void* parentWindow, void* childWindow);

    // An interface integer (18 at start) and a map of integers.
    int GetInterfaceNumber() const;
    void SetInterfaceNumber(int value);
    void SetMappedNumber(int key, int value);
    void EraseMappedNumber(int key);
    // The first key (in key order) whose value is value; -1 when there is none.
    int FindKeyOfMappedNumber(int value) const;

    // The timer's housekeeping that does not wait for a scan: the audio thread's notices, the
    // output stage's reload request (queued as a load-patch command), a finished scanner.
    void ServiceRealTimeRequests();

    const juce::String productName, version;
    const int wrapperType, instanceIndex, instrumentType;
    CurrentPatch currentPatch;
    int32_t windowWidth = 0, windowHeight = 0;

private:
    void timerCallback() override;
    void OpenLogFile(const juce::String& extraText2);
    void ReadPreferences();
    void WriteMainPreferences();
    void DrainNotices();
    void TakeReloadRequest();
    void ReleaseFinishedScanner();
    void RunQueue(Queue queue);
    // Empties the layout and every slot but the MIDI control's and names the current patch.
    VoderirPlayer* ResetRack(const std::string& name);
    void DestroyAllCommands();

    InterfaceLog log; // the logger: declared first, so it ends after every other member
    HostStateKeeper hostState; // before the queues: commands ended with them report to it
    MotherModuleAPI api;
    std::unique_ptr<VoderirEngine> ownedEngine;
    std::unique_ptr<ExternalAudioSystem> externalAudioSystem;
    bool processingEnabled = false;
    bool remoteDisplay = false;
    mutable std::mutex stateLock; // focus, window, settings, scanner: written from many threads
    int focusHost = 0, focusParameter = 0;
    int uiWidth = 1000, uiHeight = 700;
    float uiDpi = 80.0f;
    std::map<std::string, std::string> settings;
    std::shared_ptr<PluginScanner> scanner;
    std::atomic<int> instrumentCount { 0 };
    std::atomic<double> rackTailSeconds { 0.0 };
    RepeatedNoticeGate repeatedNotices; // message thread
    bool pluginListsRead = false;       // message thread
    PluginMetadata metadata;
    DownloadLimits downloadLimits; // under stateLock
    int interfaceNumber = 18;       // under stateLock
    std::map<int, int> mappedNumbers; // under stateLock
    ModuleAPI* hostModuleApi = nullptr;
    juce::String hostText;
    std::vector<std::string> patchFileList;
    using CommandFifo = PointerFifo<Command, 100>;
    std::unique_ptr<CommandFifo> queueA, queueB;
    std::vector<std::unique_ptr<Command>> pendingA, pendingB;
    juce::CriticalSection queueLock; // queue B and its pending list: the timer and the idle check
    FileChooserSeam chooserSeam;
    std::vector<Notification> notifications;
    std::unique_ptr<JuceAudioSystem> deviceAudioSystem;
    std::unique_ptr<ServerInformation> serverInformation; // ends first: its timer queues downloads
};

// A chooser with the system's own dialog, packages not taken as folders, no parent component.
std::unique_ptr<juce::FileChooser> MakeFileChooser(const juce::String& title, const juce::File& initial,
                                                   const juce::String& pattern);

// After a rebuild: commits the edited tables and lets the audio thread take them (about 20 ms
// at most).
void WaitForPlayerBlock(VoderirPlayer& player);
// Puts the patch text entry and the module folder into tree.
bool WritePatchToArchive(StrandelInterface& itf, FileTree& tree, const std::string& name, VoderirPlayer& player);
// The module types a patch text names, in block order, without building anything.
std::vector<std::string> ListPatchModuleTypes(FileTree& tree, const std::string& entryName);
// Whether the patch text reads as a whole: its head, every module block and the closing brace.
bool IsWholePatch(FileTree& tree, const std::string& entryName);
// True when text is not empty and holds only the digits 0 to 9.
bool IsDecimalNumber(const std::string& text);
