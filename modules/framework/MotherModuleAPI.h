/*
 * Implements the ModuleAPI interface for a whole instance. Its overrides forward to the owner,
 * work on state kept in the object, or are stubs with fixed answers where drawing, textures,
 * widgets and raw voices are concerned. Values exchanged between threads are atomics or lie under
 * messageLock, while the style, the dragged module and the importer list have no lock of their
 * own. The constructor fills the host record and the importer list, after which the object can
 * serve calls even with a null owner.
 */
#pragma once
// The host-level module API: one per instance, held by the host interface. It carries what all
// modules of an instance share (log ring, settings, pending message, host record, style, window
// size, focus, dragged module, importers) and bridges to the engine, the player's slot records
// and parameter tables, the plug-in lists and scanner and the interface's command queues. It draws
// nothing: modules draw through their own per-module APIs, which forward the services here.

#include "modules/framework/LogCharacterRing.h"
#include "modules/framework/ModuleAPI.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

// Declared only, because pointers are all this header needs; including it does not pull in the
// engine or interface headers.
class StrandelInterface;
class VoderirPlayer;

// The timer base is private because it serves only BrowseForFile, and outside code should not
// start or stop it. The mutex and atomics make the object non-copyable, so it is passed by
// reference or pointer.
class MotherModuleAPI : public ModuleAPI, private juce::Timer
{
public:
    // hostKindNumber is the processor's wrapper type (VST 1, VST3 2, AudioUnit 3, AudioUnit v3 4,
    // AAX 5, standalone 6).
    MotherModuleAPI(StrandelInterface* owner, std::string productName, int instrumentCode, int hostKindNumber);
    ~MotherModuleAPI() override;

    static int HostKindForWrapper(int wrapperTypeNumber) noexcept;

    // A false condition has no effect here: it neither stops the program nor writes to the log.
    void Assert(bool, ...) override {} // 1
    void ShowMessage(std::string text) override; // 2
    std::string TakeMessage() override; // 3
    ModuleAPI* CreateChildAPI() override; // 4
    std::string GetProductName() override { return hostInfo.name; } // 5
    bool IsSandboxed() override { return false; } // 6
    std::string GetSetting(std::string key) override; // 7
    void ClearDrawList() override {} // 8
    std::vector<Sprite>& GetDrawList() override; // 9
    // Affects only text logged without force. The flag is atomic because Log reads it on whichever
    // thread is logging, the audio thread included.
    void SetVerbose(bool on) override { verbose.store(on); } // 10
    bool IsVerbose() override { return verbose.load(); } // 11
    // Goes through a C string, so text after an embedded null character is lost.
    void Log(const std::string& text, bool force) override { Log(text.c_str(), force); } // 12
    void Log(const char* text, bool force) override; // 13
    bool ReadLog(char* out) override; // 14
    void SetCounterIndex(int) override {} // 15
    float GetCounterShare(int) override { return 0.0f; } // 16
    void OpenURL(std::string address) override; // 17
    void Download(const std::string& address, const std::string& folder, bool overwrite) override; // 18
    // Wraps the slot number as it stands, without a range check.
    PluginHostID MakeHostID(int slot) override { return PluginHostID(slot); } // 19
    void* Reserved20() override { return nullptr; } // 20
    FileTree* OpenPatchFolder() override; // 21
    bool CanImport(const std::string& path) override; // 22
    bool CheckModulations() override; // 23
    // This level stands for no single plug-in, so it answers 0, the id FindSlotInfo refuses to
    // look up.
    PluginHostID GetHost() override { return 0; } // 24
    const HostInfo& GetHostInfo() override { return hostInfo; } // 25
    void GetSampleRate(int& rate, int& blockSize) override; // 26
    void GetHostBuffering(int& hostBlockSize, int& bufferedSamples) override; // 27
    const float* GetCpuMeters() override; // 28
    int GetStepperFlag() override; // 29
    void* Reserved30() override { return nullptr; } // 30
    CurrentPatch& GetCurrentPatch() override; // 31
    SlotInfo* GetSlotInfo(int index) override; // 32
    SlotInfo* FindSlotInfo(int hostId) override; // 33
    void GetSlotInfos(std::map<int, SlotInfo*>& infos) override; // 34
    bool SaveHostState(int slot, ByteBuffer& writer, FileTree* resources) override; // 35
    void ScanPlugins() override; // 36
    bool GetScanProgress(std::string& text, int& instrumentCount) override; // 37
    bool AbortScan() override; // 38
    std::vector<PluginListEntry> GetPluginList(int list) override; // 39
    std::vector<WidgetRecord>& GetWidgets() override; // 40
    juce::CriticalSection* GetPlayerLock() override; // 41
    void BrowseForFile(const char* path) override; // 42
    bool TakeBrowsedFile(juce::String& path) override; // 43
    void RunCommand(int host, int kind, const std::string& text) override; // 44
    void LoadPlugin(RackLayoutNode* target, int check, const std::string& name) override; // 45
    void MovePlugin(int host, RackLayoutNode* target, int check) override; // 46
    // With no host named, the parameter is filed under host 0, the same id GetHost answers.
    void SetFocusParameter(int parameter) override { SetFocusParameter(PluginHostID(0), parameter); } // 47
    void SetFocusParameter(PluginHostID host, int parameter) override; // 48
    bool GetFocusParameter(int& host, int& parameter) override; // 49
    int GetFrameIndex() override; // 50
    void SetFrameIndex(int frameIndex) override; // 51
    PlayHeadInfo GetPlayHead() override; // 52
    void RequestTransport(int request) override; // 53
    void SetScrub(double seconds, bool apply) override; // 54
    // Gives the live record, not a copy, so a caller that keeps the reference sees later changes
    // made through GetStyleRecord.
    const Canvas2::Style& GetStyle() override { return style; } // 55
    const Canvas2::Style& GetStyle() const override { return style; } // 56
    void SetWindowSize(int width, int height, float dpi) override; // 57
    WindowSize GetWindowSize() override; // 58
    WindowSize GetWindowSize(float& dpi) override; // 59
    Sprite GetWindowSprite() override; // 60
    Sprite MakeSprite(const Sprite& parent, Bounds bounds, float aspect) override; // 61
    void AddRawSprite(const Sprite&) override {} // 62
    void DrawSprite(const Sprite&, Texture*, float, float) override {} // 63
    void DrawSprite(const Sprite&, Texture&, Bounds, float, float) override {} // 64
    void DrawSprite(const Sprite&, Texture&, Bounds, float) override {} // 65
    void DrawSprite(const Sprite&) override {} // 66
    void DrawPointLine(const Sprite&, const float*, int, float, float, float) override {} // 67
    void DrawPointLine(const Sprite&, const float*, int, float, float, float, float) override {} // 68
    void DrawLine(const Sprite&, const float*, int, float, float, float, bool) override {} // 69
    // A constant answer, because both SetColor overloads discard their argument.
    CanvasColor GetColor() override { return ColorGrey(1.0f); } // 70
    void SetColor(uint32_t) override {} // 71
    void SetColor(CanvasColor) override {} // 72
    void DrawOverlay(float a, float b, float c, float d) override; // 73
    // This and the other texture makers below answer null, so code that may be given this level of
    // the API must test the result before using it.
    Texture* CreateTexture(int) override { return nullptr; } // 74
    Texture* LoadTexture(const std::string&, int, int) override { return nullptr; } // 75
    Texture* CreateButton(const char*, const Canvas2::Style*) override { return nullptr; } // 76
    Texture* CreateLabel(const char*, const Canvas2::Style*) override { return nullptr; } // 77
    Texture* CreateIconButton(const char*, float, float, float, float) override { return nullptr; } // 78
    Texture* CreateDarkButton(const char*, const Canvas2::Style*) override { return nullptr; } // 79
    Texture* CreateLightButton(const char*, const Canvas2::Style*) override { return nullptr; } // 80
    Texture* CreateDisplay(const char*, const Canvas2::Style*, bool) override { return nullptr; } // 81
    void InvalidateTextures() override {} // 82
    // Registered and added widgets are dropped, which is why GetWidgets can answer with a shared
    // empty list.
    void RegisterWidget(PluginHostID, int, const Sprite&) override {} // 83
    void AddWidget(const WidgetRecord&) override {} // 84
    void SetDraggedModule(int id, const Sprite& sprite) override; // 85
    bool GetDraggedModule(int& id, Sprite& sprite) override; // 86
    bool IsHostSwitchedOff(int slot) override; // 87
    void SetHostColor(int slot, uint32_t colour) override; // 88
    ModulationDesc* GetRenderModulations(PluginHostID slot) override; // 89
    ModulationDesc* GetProcessModulations(PluginHostID slot) override; // 90
    RackLayoutNode* GetChainTree() override; // 91
    int GetParameterFlags(PluginHostID slot, int parameter) override; // 92
    void SetParameterFlags(PluginHostID slot, int parameter, int flags) override; // 93
    CableSource FindCableSource(const ModulationDesc& descriptor) override; // 94
    bool IsCableSource(const ModulationDesc* descriptor) override; // 95
    void Disconnect(PluginHostID slot, int parameter, int kind) override; // 96
    bool Connect(int srcHost, int srcParameter, int dstHost, int dstParameter) override; // 97
    bool CommitModulations() override; // 98
    // Neither this nor SetGate clamps its argument: the getters return exactly what was stored
    // last. Being atomic, the values can be set on one thread and read on another.
    void SetInputGain(float gain) override { inputGain.store(gain); } // 99
    float GetInputGain() override { return inputGain.load(); } // 100
    void SetGate(float g) override { gate.store(g); } // 101
    float GetGate() override { return gate.load(); } // 102
    void SetTrackingRange(int lowestPitch, int highestPitch) override; // 103
    TrackingRange GetTrackingRange() override; // 104
    // The refusal matches HasRawVoices, so a caller that respects either answer never gets as far
    // as the empty voice calls below.
    bool PrepareRawVoices(int, double) override { return false; } // 105
    bool HasRawVoices() override { return false; } // 106
    void RestartRawVoices(int) override {} // 107
    void SetRawVoice(int, float, float, float, bool, bool) override {} // 108
    // Writes nothing to the output block, which keeps whatever the caller had in it.
    void RenderRawVoices(StereoBlock*, ModulationDesc*, ModulationDesc*, ModulationDesc*, ModulationDesc*) override {} // 109
    bool PostAudioEdit(PluginHostID slot, int parameter, const ModulationDesc& descriptor) override; // 110

    // The style record the interface rewrites from "style.txt".
    Canvas2::Style& GetStyleRecord() noexcept { return style; }
    // Direct access to the ring; text pushed this way skips the verbose test in Log.
    LogCharacterRing& GetLogRing() noexcept { return logRing; }
    // Lower-case extensions without a dot, such as "sfz", in the order they were registered.
    const std::vector<std::string>& GetImporters() const noexcept { return importers; }
    // Entries the content server's information lists under "startup" (collected, not read).
    void AddStartupEntry(const std::string& entry);
    // Returns a copy made under the lock, so the caller can walk through it while other threads
    // add entries.
    std::vector<std::string> GetStartupEntries() const;

    // Cables reach parameters 0..23 of slots 1..99.
    static constexpr int kCableParameters = 24;

private:
    void timerCallback() override;
    void RegisterImporters();
    VoderirPlayer* Player() const;
    ModulationDesc* EditDescriptor(int slot, int parameter) const;

    // Borrowed and not deleted here. It may be null, so code that uses it tests it first.
    StrandelInterface* owner;
    Canvas2::Style style;
    // The range reported until SetTrackingRange is first called.
    std::atomic<int32_t> lowestPitch { 40 }, highestPitch { 103 };
    std::atomic<float> inputGain { 0.0f }, gate { 0.14f };
    std::atomic<bool> verbose { false };
    LogCharacterRing logRing;
    // Counts as a dragged module only while its texture is set; a null texture means no drag.
    Sprite draggedSprite { 1, 1 };
    // Has meaning only together with a draggedSprite that has a texture, so GetDraggedModule
    // returns both or neither.
    int32_t draggedId = 0;
    HostInfo hostInfo;
    std::vector<std::string> importers;
    // Mutable so that the const GetStartupEntries can lock it too. It is not recursive, so a
    // method holding it must not call another that takes it.
    mutable std::mutex messageLock; // pending message and browsed file: written from many threads
    // Empty when no message is waiting; an empty message therefore cannot be told from none.
    std::string pendingMessage;
    // A default File means no path is waiting.
    juce::File browsedFile;
    std::vector<std::string> startupEntries; // under messageLock
};
