#pragma once
#include "app/InterfaceLog.h"
#include "engine/ExternalAudioSystem.h"
#include "engine/VoderirEngine.h"
#include "engine/VoderirEngineObserver.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>
#include <vector>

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
};
