/*
 * Relays 110 virtual calls through one stored reference. Apart from the extra arguments of Assert,
 * parameters go on as received and the target's result comes back as it is. No state, cache or
 * lock is added, so lifetimes and threading rules are those of the target. A derived class
 * overrides just the calls it wants to change and can still reach the target through forward.
 * Calls that the target makes on itself stay there and don't come back to a derived override.
 */
#pragma once
// A module API that hands every operation to another one. Per-module APIs derive from it and take
// over the operations that concern their own slot and their own drawing.

#include "modules/framework/ModuleAPI.h"

// The override keyword ties each signature to ModuleAPI: if one changes there, the build stops
// here. A new operation that has a default body in ModuleAPI would compile without an entry here,
// but would run that default instead of reaching the target, so it needs its own line. The
// trailing numbers count the entries in order.
class ForwardingModuleAPI : public ModuleAPI
{
public:
    // The target is not owned and must outlive this object. To stack wrappers, pass the inner one
    // as a ModuleAPI&: for an argument typed as a ForwardingModuleAPI, overload resolution prefers
    // the copy constructor, which takes over that wrapper's target and so skips its overrides.
    explicit ForwardingModuleAPI(ModuleAPI& forwardTo) : forward(forwardTo) {}

    // Only the condition travels on, since C++ can't pass a "..." list along as such. An override
    // that wants the extra arguments has to read them itself.
    void Assert(bool condition, ...) override { forward.Assert(condition); } // 1
    void ShowMessage(std::string text) override { forward.ShowMessage(text); } // 2
    std::string TakeMessage() override { return forward.TakeMessage(); } // 3
    // The child comes from the target and isn't wrapped here, so the overrides of a derived class
    // don't apply to it by themselves.
    ModuleAPI* CreateChildAPI() override { return forward.CreateChildAPI(); } // 4
    std::string GetProductName() override { return forward.GetProductName(); } // 5
    bool IsSandboxed() override { return forward.IsSandboxed(); } // 6
    std::string GetSetting(std::string key) override { return forward.GetSetting(key); } // 7
    void ClearDrawList() override { forward.ClearDrawList(); } // 8
    // Hands out the target's reference, not a copy: what a caller adds through it is in the
    // target's vector at once, without passing any override here.
    std::vector<Sprite>& GetDrawList() override { return forward.GetDrawList(); } // 9
    void SetVerbose(bool verbose) override { forward.SetVerbose(verbose); } // 10
    bool IsVerbose() override { return forward.IsVerbose(); } // 11
    // The two Log overloads go to the target separately. A class that wants to catch all log text
    // must override both; overriding one also hides the other for calls made through the derived
    // type.
    void Log(const std::string& text, bool force) override { forward.Log(text, force); } // 12
    void Log(const char* text, bool force) override { forward.Log(text, force); } // 13
    bool ReadLog(char* out) override { return forward.ReadLog(out); } // 14
    void SetCounterIndex(int index) override { forward.SetCounterIndex(index); } // 15
    float GetCounterShare(int index) override { return forward.GetCounterShare(index); } // 16
    void OpenURL(std::string address) override { forward.OpenURL(address); } // 17
    // Nothing is returned, so a caller can't tell from this call whether the file was fetched.
    void Download(const std::string& address, const std::string& folder, bool overwrite) override { forward.Download(address, folder, overwrite); } // 18
    PluginHostID MakeHostID(int slot) override { return forward.MakeHostID(slot); } // 19
    void* Reserved20() override { return forward.Reserved20(); } // 20
    FileTree* OpenPatchFolder() override { return forward.OpenPatchFolder(); } // 21
    bool CanImport(const std::string& path) override { return forward.CanImport(path); } // 22
    bool CheckModulations() override { return forward.CheckModulations(); } // 23
    PluginHostID GetHost() override { return forward.GetHost(); } // 24
    const HostInfo& GetHostInfo() override { return forward.GetHostInfo(); } // 25
    // The results are written straight into the caller's variables. A derived class can call this
    // version first and then adjust them.
    void GetSampleRate(int& rate, int& blockSize) override { forward.GetSampleRate(rate, blockSize); } // 26
    void GetHostBuffering(int& hostBlockSize, int& bufferedSamples) override { forward.GetHostBuffering(hostBlockSize, bufferedSamples); } // 27
    const float* GetCpuMeters() override { return forward.GetCpuMeters(); } // 28
    int GetStepperFlag() override { return forward.GetStepperFlag(); } // 29
    void* Reserved30() override { return forward.Reserved30(); } // 30
    CurrentPatch& GetCurrentPatch() override { return forward.GetCurrentPatch(); } // 31
    SlotInfo* GetSlotInfo(int index) override { return forward.GetSlotInfo(index); } // 32
    SlotInfo* FindSlotInfo(int hostId) override { return forward.FindSlotInfo(hostId); } // 33
    // The caller's map goes on as it is; this layer neither clears it beforehand nor filters it
    // afterwards.
    void GetSlotInfos(std::map<int, SlotInfo*>& infos) override { forward.GetSlotInfos(infos); } // 34
    bool SaveHostState(int slot, ByteBuffer& writer, FileTree* resources) override { return forward.SaveHostState(slot, writer, resources); } // 35
    void ScanPlugins() override { forward.ScanPlugins(); } // 36
    bool GetScanProgress(std::string& text, int& instrumentCount) override { return forward.GetScanProgress(text, instrumentCount); } // 37
    bool AbortScan() override { return forward.AbortScan(); } // 38
    std::vector<PluginListEntry> GetPluginList(int list) override { return forward.GetPluginList(list); } // 39
    std::vector<WidgetRecord>& GetWidgets() override { return forward.GetWidgets(); } // 40
    // Code that locks through this wrapper gets the same pointer as the target returns. An
    // override that returned another lock would no longer exclude code holding the target's.
    juce::CriticalSection* GetPlayerLock() override { return forward.GetPlayerLock(); } // 41
    void BrowseForFile(const char* path) override { forward.BrowseForFile(path); } // 42
    bool TakeBrowsedFile(juce::String& path) override { return forward.TakeBrowsedFile(path); } // 43
    void RunCommand(int host, int kind, const std::string& text) override { forward.RunCommand(host, kind, text); } // 44
    void LoadPlugin(RackLayoutNode* node, int check, const std::string& name) override { forward.LoadPlugin(node, check, name); } // 45
    void MovePlugin(int host, RackLayoutNode* node, int check) override { forward.MovePlugin(host, node, check); } // 46
    // This overload names no host, unlike the next one. A class bound to one slot can override it
    // and supply its own host there.
    void SetFocusParameter(int parameter) override { forward.SetFocusParameter(parameter); } // 47
    void SetFocusParameter(PluginHostID host, int parameter) override { forward.SetFocusParameter(host, parameter); } // 48
    bool GetFocusParameter(int& host, int& parameter) override { return forward.GetFocusParameter(host, parameter); } // 49
    int GetFrameIndex() override { return forward.GetFrameIndex(); } // 50
    void SetFrameIndex(int frameIndex) override { forward.SetFrameIndex(frameIndex); } // 51
    PlayHeadInfo GetPlayHead() override { return forward.GetPlayHead(); } // 52
    void RequestTransport(int request) override { forward.RequestTransport(request); } // 53
    void SetScrub(double seconds, bool apply) override { forward.SetScrub(seconds, apply); } // 54
    const Canvas2::Style& GetStyle() override { return forward.GetStyle(); } // 55
    // forward is a reference to a non-const ModuleAPI, and constness of this object doesn't extend
    // to it. Both versions therefore call the target's non-const GetStyle, and a target whose two
    // versions differ is asked only for that one.
    const Canvas2::Style& GetStyle() const override { return forward.GetStyle(); } // 56
    void SetWindowSize(int width, int height, float dpi) override { forward.SetWindowSize(width, height, dpi); } // 57
    WindowSize GetWindowSize() override { return forward.GetWindowSize(); } // 58
    WindowSize GetWindowSize(float& dpi) override { return forward.GetWindowSize(dpi); } // 59
    Sprite GetWindowSprite() override { return forward.GetWindowSprite(); } // 60
    Sprite MakeSprite(const Sprite& parent, Bounds bounds, float aspect) override { return forward.MakeSprite(parent, bounds, aspect); } // 61
    void AddRawSprite(const Sprite& sprite) override { forward.AddRawSprite(sprite); } // 62
    // Each of the four DrawSprite overloads calls its own counterpart. Changing how sprites are
    // drawn takes an override of all four, since none is built on another in this class.
    void DrawSprite(const Sprite& sprite, Texture* texture, float aspect, float meter) override { forward.DrawSprite(sprite, texture, aspect, meter); } // 63
    void DrawSprite(const Sprite& parent, Texture& texture, Bounds bounds, float aspect, float meter) override { forward.DrawSprite(parent, texture, bounds, aspect, meter); } // 64
    // Without a meter argument the call goes to the target's matching overload, so any value used
    // in its place is chosen there, not here.
    void DrawSprite(const Sprite& parent, Texture& texture, Bounds bounds, float aspect) override { forward.DrawSprite(parent, texture, bounds, aspect); } // 65
    void DrawSprite(const Sprite& sprite) override { forward.DrawSprite(sprite); } // 66
    // The points are not copied on the way, so the array must hold count points, in the layout the
    // target expects, until the call returns.
    void DrawPointLine(const Sprite& parent, const float* points, int count, float thickness, float a, float b) override { forward.DrawPointLine(parent, points, count, thickness, a, b); } // 67
    void DrawPointLine(const Sprite& parent, const float* points, int count, float thickness, float a, float b, float c) override { forward.DrawPointLine(parent, points, count, thickness, a, b, c); } // 68
    void DrawLine(const Sprite& parent, const float* points, int count, float thickness, float a, float b, bool flag) override { forward.DrawLine(parent, points, count, thickness, a, b, flag); } // 69
    CanvasColor GetColor() override { return forward.GetColor(); } // 70
    void SetColor(uint32_t argb) override { forward.SetColor(argb); } // 71
    void SetColor(CanvasColor color) override { forward.SetColor(color); } // 72
    void DrawOverlay(float a, float b, float c, float d) override { forward.DrawOverlay(a, b, c, d); } // 73
    Texture* CreateTexture(int kind) override { return forward.CreateTexture(kind); } // 74
    Texture* LoadTexture(const std::string& file, int frame, int frames) override { return forward.LoadTexture(file, frame, frames); } // 75
    // Despite its name, the unused argument is passed on, here and in the similar calls below, so
    // the target receives exactly what the caller gave.
    Texture* CreateButton(const char* label, const Canvas2::Style* unused) override { return forward.CreateButton(label, unused); } // 76
    Texture* CreateLabel(const char* text, const Canvas2::Style* unused) override { return forward.CreateLabel(text, unused); } // 77
    Texture* CreateIconButton(const char* svgPath, float x, float y, float width, float height) override { return forward.CreateIconButton(svgPath, x, y, width, height); } // 78
    Texture* CreateDarkButton(const char* label, const Canvas2::Style* unused) override { return forward.CreateDarkButton(label, unused); } // 79
    Texture* CreateLightButton(const char* label, const Canvas2::Style* unused) override { return forward.CreateLightButton(label, unused); } // 80
    Texture* CreateDisplay(const char* caption, const Canvas2::Style* style, bool flat) override { return forward.CreateDisplay(caption, style, flat); } // 81
    void InvalidateTextures() override { forward.InvalidateTextures(); } // 82
    void RegisterWidget(PluginHostID host, int parameter, const Sprite& sprite) override { forward.RegisterWidget(host, parameter, sprite); } // 83
    void AddWidget(const WidgetRecord& widget) override { forward.AddWidget(widget); } // 84
    void SetDraggedModule(int id, const Sprite& sprite) override { forward.SetDraggedModule(id, sprite); } // 85
    // The bool comes from the target, as do any changes to id and sprite; this layer sets no
    // defaults, so callers should test the result first.
    bool GetDraggedModule(int& id, Sprite& sprite) override { return forward.GetDraggedModule(id, sprite); } // 86
    bool IsHostSwitchedOff(int slot) override { return forward.IsHostSwitchedOff(slot); } // 87
    void SetHostColor(int slot, uint32_t colour) override { forward.SetHostColor(slot, colour); } // 88
    // The render and process descriptors are separate calls with separate results. An override
    // that replaces one leaves the other coming from the target.
    ModulationDesc* GetRenderModulations(PluginHostID slot) override { return forward.GetRenderModulations(slot); } // 89
    ModulationDesc* GetProcessModulations(PluginHostID slot) override { return forward.GetProcessModulations(slot); } // 90
    RackLayoutNode* GetChainTree() override { return forward.GetChainTree(); } // 91
    // Reading and writing flags are a pair: an override that maps the slot to another one in only
    // one of them would read flags from a different place than it wrote them.
    int GetParameterFlags(PluginHostID slot, int parameter) override { return forward.GetParameterFlags(slot, parameter); } // 92
    void SetParameterFlags(PluginHostID slot, int parameter, int flags) override { forward.SetParameterFlags(slot, parameter, flags); } // 93
    CableSource FindCableSource(const ModulationDesc& descriptor) override { return forward.FindCableSource(descriptor); } // 94
    bool IsCableSource(const ModulationDesc* descriptor) override { return forward.IsCableSource(descriptor); } // 95
    void Disconnect(PluginHostID slot, int parameter, int kind) override { forward.Disconnect(slot, parameter, kind); } // 96
    // Four ints in a row, source pair first, then destination pair. The compiler won't notice a
    // swap, so the order must be kept by hand.
    bool Connect(int srcHost, int srcParameter, int dstHost, int dstParameter) override { return forward.Connect(srcHost, srcParameter, dstHost, dstParameter); } // 97
    // Connect and Disconnect don't call this here; whoever needs a commit after them must ask for
    // it.
    bool CommitModulations() override { return forward.CommitModulations(); } // 98
    void SetInputGain(float gain) override { forward.SetInputGain(gain); } // 99
    float GetInputGain() override { return forward.GetInputGain(); } // 100
    void SetGate(float gate) override { forward.SetGate(gate); } // 101
    float GetGate() override { return forward.GetGate(); } // 102
    void SetTrackingRange(int lowestPitch, int highestPitch) override { forward.SetTrackingRange(lowestPitch, highestPitch); } // 103
    TrackingRange GetTrackingRange() override { return forward.GetTrackingRange(); } // 104
    bool PrepareRawVoices(int unused, double sampleRate) override { return forward.PrepareRawVoices(unused, sampleRate); } // 105
    bool HasRawVoices() override { return forward.HasRawVoices(); } // 106
    void RestartRawVoices(int unused) override { forward.RestartRawVoices(unused); } // 107
    // The three floats convert into each other without a warning, so keep ratio, level and second
    // level in this order.
    void SetRawVoice(int index, float frequencyRatio, float level, float secondLevel, bool active, bool restart) override { forward.SetRawVoice(index, frequencyRatio, level, secondLevel, active, restart); } // 108
    // The four descriptors share one type; their positions alone tell the target which is which.
    void RenderRawVoices(StereoBlock* block, ModulationDesc* a, ModulationDesc* b, ModulationDesc* c, ModulationDesc* d) override { forward.RenderRawVoices(block, a, b, c, d); } // 109
    bool PostAudioEdit(PluginHostID slot, int parameter, const ModulationDesc& descriptor) override { return forward.PostAudioEdit(slot, parameter, descriptor); } // 110

protected:
    // Protected, so that a derived class can call the target directly from its overrides. Being a
    // reference, it can't be rebound, and wrappers can't be assigned to one another.
    ModuleAPI& forward;
};
