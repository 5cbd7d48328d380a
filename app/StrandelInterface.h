#pragma once
#include "app/InterfaceLog.h"
#include "engine/ExternalAudioSystem.h"
#include "engine/VoderirEngine.h"
#include "engine/VoderirEngineObserver.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class ByteBuffer;
class FileTree;
class ModuleAPI;
class PluginManager;
class RackLayoutNode;
class VoderirPlayer;
class VSTHostProcessor;
struct LoadData;

// The host interface's record of the current patch.
struct CurrentPatch
{
    std::string currentPatchPath;
    int32_t patchSerial = 0;
    int32_t marker = 0;
    int32_t rackRows = 2;
};

// Commands the processor hands to the interface; they run later on the interface's worker side.
struct InterfaceRequest
{
    enum class Kind { ReloadPluginLists, LoadPatch, LoadDAWPatch, LoadBuiltInPatch };
    Kind kind;
    std::string text;       // patch path or built-in patch name
    juce::MemoryBlock data; // a host's patch archive
};

// Instrument families chosen once from the short product name.
int GetInstrumentType(const juce::String& productName);

// The per-instance hub the processor owns: engine, audio system, log, current patch, window
// size and the requests that wait to run.
class StrandelInterface : public VoderirEngineObserver, public PlatformObserver
{
public:
    StrandelInterface(const juce::String& productName, const juce::String& version, bool beta, int wrapperType,
                      const juce::String& extraText, int instanceIndex, const juce::String& extraText2);
    ~StrandelInterface() override;

    void Log(const juce::String& text);
    void OnEngineMessage(int level, const std::string& text) override;

    VoderirEngine& GetEngine() { return *ownedEngine; }
    ExternalAudioSystem& GetAudioSystem() { return *externalAudioSystem; }
    InterfaceLog& GetLog() { return log; }

    void SetProcessingEnabled(bool enabled);
    bool IsProcessingEnabled() const { return processingEnabled; }
    void ClosePlayerWindows();
    void CloseAllPluginWindows();
    void LoadBasePatchModules();
    void LoadRemotePatch();
    bool SavePatchToState(const std::string& path, juce::MemoryBlock& out);

    // Modules and patches. The host-level module API every module is built on; null until the
    // interface has one (modules then cannot be created).
    void SetHostModuleAPI(ModuleAPI* api) noexcept { hostModuleApi = api; }
    ModuleAPI* GetHostModuleAPI() const noexcept { return hostModuleApi; }
    // Loads the named module into slot of the first player; the error text, empty on success.
    std::string CreateModule(std::string& error, int slot, const std::string& type, const LoadData& loadData,
                             bool clear);
    void BuildDefaultPatch(const std::string& name);
    bool LoadPatch(const std::string& nameOrPath, std::string& error);
    bool LoadDAWPatch(const void* bytes, size_t size, std::string& error);
    bool ParsePatch(FileTree& tree, const std::string& entry, RackLayoutNode& root, std::string& error);
    bool SavePatchFile(const juce::File& file);
    bool SavePatchToState(const std::string& path, ByteBuffer& out);
    std::string WriteModuleBlock(int slot, VSTHostProcessor* processor, FileTree* folder, int level);
    void WriteChainModules(const RackLayoutNode& node, VoderirPlayer& player, FileTree* folder, std::string& text,
                           int level);
    std::string ImportOPatch(std::string& error, const std::string& path);
    // Runs the requests the processor queued (restores of host state), one after another.
    void ServeQueuedRequests();
    // Serves queued requests on the interface's own worker thread from now on.
    void StartRequestWorker();
    void StopRequestWorker();

    // Accessors kept with the patch code.
    PluginManager* GetSlotHolder(int i);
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

    void QueueRequest(InterfaceRequest request);
    std::vector<InterfaceRequest> TakeQueuedRequests();

    const juce::String productName, version;
    const int wrapperType, instanceIndex, instrumentType;
    CurrentPatch currentPatch;
    int32_t windowWidth = 0, windowHeight = 0;

private:
    InterfaceLog log;
    std::unique_ptr<VoderirEngine> ownedEngine;
    std::unique_ptr<ExternalAudioSystem> externalAudioSystem;
    bool processingEnabled = false;
    juce::CriticalSection requestLock;
    std::vector<InterfaceRequest> requests;
    ModuleAPI* hostModuleApi = nullptr;
    juce::String hostText;
    std::vector<std::string> patchFileList;
    std::unique_ptr<juce::Thread> requestWorker;
};

// After a rebuild: commits the edited tables and lets the audio thread take them (about 20 ms
// at most).
void WaitForPlayerBlock(VoderirPlayer& player);
// Puts the patch text entry and the module folder into tree.
bool WritePatchToArchive(StrandelInterface& itf, FileTree& tree, const std::string& name, VoderirPlayer& player);
// True when text is not empty and holds only the digits 0 to 9.
bool IsDecimalNumber(const std::string& text);
