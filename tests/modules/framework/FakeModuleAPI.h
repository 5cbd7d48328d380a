/*
 * Implements the module API on plain in-memory state that tests set up and inspect through public
 * fields. Its core is a pair of equally sized descriptor tables: Connect writes to the edit table,
 * and CommitModulations copies that table over the processing table. Edits from the audio side
 * take the other way: PostAudioEdit changes the processing table at once and queues the edit,
 * commits reapply the queue, and FoldPosted moves it into the edit table. The remaining services
 * record their calls, return a field, or give a fixed neutral answer.
 */
#pragma once
// A host-level module API for tests: services answer plainly, drawing goes nowhere, and what the
// code under test asks of the host is recorded (messages, commands, focus, cables, widgets).

#include "modules/framework/ModuleAPI.h"
#include "modules/framework/ModulationDesc.h"

#include <functional>
#include <string>
#include <vector>

class FakeModuleAPI : public ModuleAPI
{
public:
    // Valid slots and parameters run from 0 to 99, which makes 10000 entries in each table.
    static constexpr int kSlots = 100, kParameters = 100;

    struct Command
    {
        int host;
        int kind;
        std::string text;
    };
    struct Connection
    {
        int srcHost, srcParameter, dstHost, dstParameter;
    };

    // The tables get their full size here and no method adds or removes entries, because cables
    // and callers hold pointers into them.
    FakeModuleAPI() : edit(kSlots * kParameters), process(kSlots * kParameters), flags(kSlots * kParameters, 0)
    {
        // Room for 1024 edits between folds; a longer queue would allocate after all. Clearing the
        // queue in FoldPosted keeps this capacity.
        posted.reserve(1024); // posting allocates nothing on the audio side
    }

    // A false condition is recorded and execution continues, so a test has to look at asserts
    // itself. The format arguments are dropped.
    void Assert(bool condition, ...) override { asserts.push_back(condition); } // 1
    void ShowMessage(std::string text) override { messages.push_back(std::move(text)); } // 2
    // Only the threading key has an answer; any other key gives an empty string.
    std::string GetSetting(std::string key) override { return key == "threading" ? threading : std::string {}; } // 7
    // Counts the call but leaves the list alone, so sprites keeps everything drawn since the start
    // of the test.
    void ClearDrawList() override { ++drawListClears; } // 8
    std::vector<Sprite>& GetDrawList() override { return sprites; } // 9
    // Forwards to the other overload so that both forms end up in logs and reach the callback.
    void Log(const std::string& text, bool force) override { Log(text.c_str(), force); } // 12
    void Log(const char* text, bool) override // 13
    {
        logs.emplace_back(text != nullptr ? text : "");
        // Runs after the line is stored and passes a reference into logs. A callback must not log
        // through this object: that would call it again and could move the string it is reading.
        if (onLog)
            onLog(logs.back());
    }
    PluginHostID GetHost() override { return hostSlot; } // 24
    const HostInfo& GetHostInfo() override { return hostInfo; } // 25
    CurrentPatch& GetCurrentPatch() override { return *reinterpret_cast<CurrentPatch*>(patchStorage); } // 31
    std::vector<WidgetRecord>& GetWidgets() override { return widgets; } // 40
    void RunCommand(int host, int kind, const std::string& text) override { commands.push_back({ host, kind, text }); } // 44
    // Without a host the focus goes to slot 0, whatever hostSlot holds.
    void SetFocusParameter(int parameter) override { SetFocusParameter(0, parameter); } // 47
    void SetFocusParameter(PluginHostID host, int parameter) override // 48
    {
        focusHost = host;
        focusParameter = parameter;
    }
    // Reports success even before any focus was set; the caller then receives host 0 and parameter
    // -1.
    bool GetFocusParameter(int& host, int& parameter) override // 49
    {
        host = focusHost;
        parameter = focusParameter;
        return true;
    }
    const Canvas2::Style& GetStyle() override { return style; } // 55
    const Canvas2::Style& GetStyle() const override { return style; } // 56
    Sprite MakeSprite(const Sprite& parent, Bounds bounds, float aspect) override // 61
    {
        // An aspect of 0 keeps the child exactly as cut from the parent; any other value fits it
        // to that ratio.
        const Sprite child = parent.SubSprite(bounds);
        return aspect != 0.0f ? child.FitAspect(aspect) : child;
    }
    void DrawSprite(const Sprite& sprite, Texture*, float, float) override { sprites.push_back(sprite); } // 63
    // The overloads with bounds record the parent sprite and drop the bounds. Tests can count
    // these draws but cannot tell from them where inside the parent the drawing went.
    void DrawSprite(const Sprite& parent, Texture&, Bounds, float, float) override { sprites.push_back(parent); } // 64
    void DrawSprite(const Sprite& parent, Texture&, Bounds, float) override { sprites.push_back(parent); } // 65
    void DrawSprite(const Sprite& sprite) override { sprites.push_back(sprite); } // 66
    CanvasColor GetColor() override { return Color(0xffffffff); } // 70
    void InvalidateTextures() override { ++invalidations; } // 82
    void RegisterWidget(PluginHostID host, int parameter, const Sprite& sprite) override // 83
    {
        widgets.push_back({ host, parameter, 0, sprite });
    }
    // The render side works on the edit table and the audio side on the processing table, so a
    // change made through this pointer reaches audio only with the next commit.
    ModulationDesc* GetRenderModulations(PluginHostID slot) override { return Row(edit, slot); } // 89
    ModulationDesc* GetProcessModulations(PluginHostID slot) override { return Row(process, slot); } // 90
    // Out-of-range indices are harmless to the table here, since Flag sends them to a spare value.
    int GetParameterFlags(PluginHostID slot, int parameter) override { return *Flag(slot, parameter); } // 92
    void SetParameterFlags(PluginHostID slot, int parameter, int value) override { *Flag(slot, parameter) = value; } // 93
    CableSource FindCableSource(const ModulationDesc& d) override // 94
    {
        // A descriptor that is not a cable gives a default source, even if its source fields are
        // filled in.
        if (d.kind != ModulationDesc::CABLE)
            return {};
        return { d.sourceHost, d.sourceParameter };
    }
    bool Connect(int srcHost, int srcParameter, int dstHost, int dstParameter) override // 97
    {
        // Recorded before the range check, so connections also contains the attempts that are
        // refused below.
        connections.push_back({ srcHost, srcParameter, dstHost, dstParameter });
        ModulationDesc* src = Row(edit, srcHost);
        ModulationDesc* dst = Row(edit, dstHost);
        if (src == nullptr || dst == nullptr || srcParameter < 0 || srcParameter >= kParameters || dstParameter < 0
            || dstParameter >= kParameters)
            return false;
        ModulationDesc cable(ModulationDesc::CABLE);
        // The cable points straight at the source's entry in the edit table. For example,
        // connecting slot 2 parameter 5 to slot 3 parameter 7 makes entry 307 a cable aimed at
        // entry 205. The whole target descriptor is replaced, so its earlier value is gone.
        cable.cableSource = &src[srcParameter];
        cable.sourceHost = srcHost;
        cable.sourceParameter = srcParameter;
        dst[dstParameter] = cable;
        return true;
    }

    std::string TakeMessage() override { return {}; } // 3
    ModuleAPI* CreateChildAPI() override { return nullptr; } // 4
    std::string GetProductName() override { return {}; } // 5
    bool IsSandboxed() override { return false; } // 6
    void SetVerbose(bool) override {} // 10
    bool IsVerbose() override { return false; } // 11
    bool ReadLog(char*) override { return false; } // 14
    void SetCounterIndex(int) override {} // 15
    float GetCounterShare(int) override { return 0; } // 16
    void OpenURL(std::string) override {} // 17
    void Download(const std::string&, const std::string&, bool) override {} // 18
    PluginHostID MakeHostID(int) override { return {}; } // 19
    void* Reserved20() override { return nullptr; } // 20
    FileTree* OpenPatchFolder() override { return nullptr; } // 21
    bool CanImport(const std::string&) override { return false; } // 22
    bool CheckModulations() override { return false; } // 23
    void GetSampleRate(int& rate, int& block) override // 26: the caller's values unless a test set some
    {
        if (sampleRate > 0)
        {
            rate = sampleRate;
            block = blockSize;
        }
    }
    void GetHostBuffering(int&, int&) override {} // 27
    const float* GetCpuMeters() override { return nullptr; } // 28
    int GetStepperFlag() override { return 0; } // 29
    void* Reserved30() override { return nullptr; } // 30
    SlotInfo* GetSlotInfo(int) override { return nullptr; } // 32
    SlotInfo* FindSlotInfo(int) override { return nullptr; } // 33
    void GetSlotInfos(std::map<int, SlotInfo*>&) override {} // 34
    bool SaveHostState(int, ByteBuffer&, FileTree*) override { return false; } // 35
    void ScanPlugins() override {} // 36
    bool GetScanProgress(std::string&, int&) override { return false; } // 37
    bool AbortScan() override { return false; } // 38
    std::vector<PluginListEntry> GetPluginList(int) override { return {}; } // 39
    juce::CriticalSection* GetPlayerLock() override { return nullptr; } // 41
    void BrowseForFile(const char*) override {} // 42
    bool TakeBrowsedFile(juce::String&) override { return false; } // 43
    void LoadPlugin(RackLayoutNode*, int, const std::string&) override {} // 45
    void MovePlugin(int, RackLayoutNode*, int) override {} // 46
    int GetFrameIndex() override { return 0; } // 50
    void SetFrameIndex(int) override {} // 51
    PlayHeadInfo GetPlayHead() override { return playHead; } // 52
    void RequestTransport(int) override {} // 53
    void SetScrub(double, bool) override {} // 54
    void SetWindowSize(int, int, float) override {} // 57
    WindowSize GetWindowSize() override { return {}; } // 58
    WindowSize GetWindowSize(float&) override { return {}; } // 59
    Sprite GetWindowSprite() override { return {}; } // 60
    void AddRawSprite(const Sprite&) override {} // 62
    void DrawPointLine(const Sprite&, const float*, int, float, float, float) override {} // 67
    void DrawPointLine(const Sprite&, const float*, int, float, float, float, float) override {} // 68
    void DrawLine(const Sprite&, const float*, int, float, float, float, bool) override {} // 69
    void SetColor(uint32_t) override {} // 71
    void SetColor(CanvasColor) override {} // 72
    void DrawOverlay(float, float, float, float) override {} // 73
    Texture* CreateTexture(int) override { return nullptr; } // 74
    Texture* LoadTexture(const std::string&, int, int) override { return nullptr; } // 75
    Texture* CreateButton(const char*, const Canvas2::Style*) override { return nullptr; } // 76
    Texture* CreateLabel(const char*, const Canvas2::Style*) override { return nullptr; } // 77
    Texture* CreateIconButton(const char*, float, float, float, float) override { return nullptr; } // 78
    Texture* CreateDarkButton(const char*, const Canvas2::Style*) override { return nullptr; } // 79
    Texture* CreateLightButton(const char*, const Canvas2::Style*) override { return nullptr; } // 80
    Texture* CreateDisplay(const char*, const Canvas2::Style*, bool) override { return nullptr; } // 81
    void AddWidget(const WidgetRecord&) override {} // 84
    void SetDraggedModule(int, const Sprite&) override {} // 85
    bool GetDraggedModule(int&, Sprite&) override { return false; } // 86
    bool IsHostSwitchedOff(int) override { return false; } // 87
    void SetHostColor(int, uint32_t) override {} // 88
    RackLayoutNode* GetChainTree() override { return nullptr; } // 91
    bool IsCableSource(const ModulationDesc*) override { return false; } // 95
    void Disconnect(PluginHostID, int, int) override {} // 96
    // As the player's commit: the processing table becomes the edit table (cables and children
    // aimed at the copy), and what the audio side posted and no fold has taken stays in force.
    bool CommitModulations() override // 98
    {
        // Pointers are translated by their offset from this base: one to edit entry 205 becomes
        // one to process entry 205. Null pointers and those outside the edit table stay unchanged.
        const ModulationDesc* from = edit.data();
        const auto aimed = [&](ModulationDesc*& p) {
            if (p >= from && p < from + edit.size())
                p = process.data() + (p - from);
        };
        // The copy takes the pointers over as they are, still aimed at the edit table. Without the
        // loop that follows, the audio side would read cable sources and children from the table
        // being edited.
        process = edit;
        for (ModulationDesc& d : process)
        {
            if (d.kind == ModulationDesc::CABLE)
                aimed(d.cableSource);
            for (ModulationDesc*& child : d.children)
                aimed(child);
        }
        // Has to come after the copy, which would otherwise overwrite these edits. Replaying in
        // order lets the latest edit of a parameter win, and the slots are valid because
        // PostAudioEdit queues no others. The queue is kept, so every commit repeats this until
        // FoldPosted empties it.
        for (const PostedEdit& e : posted)
            Row(process, e.slot)[e.parameter] = e.descriptor;
        return true;
    }
    void SetInputGain(float) override {} // 99
    float GetInputGain() override { return 0; } // 100
    void SetGate(float) override {} // 101
    float GetGate() override { return 0.14f; } // 102: the product default
    void SetTrackingRange(int, int) override {} // 103
    TrackingRange GetTrackingRange() override { return {}; } // 104
    bool PrepareRawVoices(int, double) override { return false; } // 105
    bool HasRawVoices() override { return false; } // 106
    void RestartRawVoices(int) override {} // 107
    void SetRawVoice(int, float, float, float, bool, bool) override {} // 108
    void RenderRawVoices(StereoBlock*, ModulationDesc*, ModulationDesc*, ModulationDesc*, ModulationDesc*) override {} // 109
    // The audio side's edits are kept in order and act on the processing table, as the player's
    // queue does; refusing stands for a full queue.
    bool PostAudioEdit(PluginHostID slot, int parameter, const ModulationDesc& descriptor) override // 110
    {
        ModulationDesc* row = Row(process, slot);
        // A refused edit changes neither the table nor the queue. The parameter is checked here
        // because Row looks at the slot alone.
        if (refusePosts || row == nullptr || parameter < 0 || parameter >= kParameters)
            return false;
        // Applied right away, so the audio side sees its own edit without waiting for a commit;
        // the queued copy protects it from the next one.
        row[parameter] = descriptor;
        posted.push_back({ slot, parameter, descriptor });
        return true;
    }
    // What a commit does with the posted edits: into the edit table, in order.
    void FoldPosted()
    {
        // CommitModulations does not call this, so a test decides when it happens. Take an edit
        // value of 0.2 and a posted 0.7: a commit leaves 0.2 in the edit table and 0.7 in the
        // processing table. After folding both hold 0.7, and the next commit keeps it with an
        // empty queue. Clearing the queue without folding would bring 0.2 back.
        for (const PostedEdit& e : posted)
            Row(edit, e.slot)[e.parameter] = e.descriptor;
        posted.clear();
    }
    struct PostedEdit
    {
        int slot, parameter;
        ModulationDesc descriptor;
    };
    std::vector<PostedEdit> posted;
    bool refusePosts = false;

    // Slots lie one after another, so slot 3 begins at entry 300. A slot out of range gives null,
    // which callers have to check, and the parameter index is theirs to check too.
    ModulationDesc* Row(std::vector<ModulationDesc>& table, int slot)
    {
        return slot >= 0 && slot < kSlots ? &table[size_t(slot * kParameters)] : nullptr;
    }
    // Never returns null, so reading and writing flags needs no check. All invalid indices share
    // one static value: a flag written to one of them is read back through any other, even from
    // another instance.
    int* Flag(int slot, int parameter)
    {
        static int spare = 0;
        if (slot < 0 || slot >= kSlots || parameter < 0 || parameter >= kParameters)
            return &spare;
        return &flags[size_t(slot * kParameters + parameter)];
    }

    HostInfo hostInfo { "Strandel", "3.0.50", HostInfo::standalone, 10 };
    Canvas2::Style style;
    // The answer to the threading setting; empty unless a test fills it.
    std::string threading;
    std::vector<ModulationDesc> edit, process;
    std::vector<int> flags;
    std::vector<std::string> messages, logs;
    // Optional hook for acting at the very moment a line is logged, for example to look at state
    // during a destructor.
    std::function<void(const std::string&)> onLog;
    std::vector<Command> commands;
    std::vector<Connection> connections;
    std::vector<bool> asserts;
    std::vector<Sprite> sprites;
    std::vector<WidgetRecord> widgets;
    // A parameter of -1 means that no focus has been set.
    int focusHost = 0, focusParameter = -1;
    PlayHeadInfo playHead;          // what GetPlayHead answers
    int hostSlot = 0;               // what GetHost answers
    // A sample rate of 0 makes GetSampleRate leave both arguments alone, so the block size has an
    // effect only once a rate is set.
    int sampleRate = 0, blockSize = 128;
    int drawListClears = 0, invalidations = 0;
    alignas(64) unsigned char patchStorage[4096] = {}; // nothing here reads the current patch
};
