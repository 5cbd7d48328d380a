/*
 * Declares the abstract interface between rack modules and the host program, with the small
 * records that cross it. A module makes virtual calls on a ModuleAPI object, while the panel
 * widgets are ordinary member functions that take no position in the table. Slots are named by
 * PluginHostID, and the modulation calls work on ModulationDesc descriptors found by slot and
 * parameter. Many operations answer through reference parameters, and some return references or
 * pointers to objects that the caller shares instead of copies.
 */
#pragma once
// The interface through which every rack module reaches the rest of the program: services,
// transport, slot records and modulation tables, commands, and drawing. It is also the whole
// interface of external module libraries, which call its operations by position: the order of
// the virtual operations, their argument lists and the records below must never change.
// The numbers in the comments are those positions (0 is the destructor).

#include "engine/PlayHeadInfo.h"
#include "engine/SignalBlocks.h"
#include "render/Canvas2Style.h"
#include "render/CanvasColor.h"
#include "render/Sprite.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Forward declarations are enough here because these types appear only behind pointers and
// references. A module includes the full header just for the types it looks into.
class ByteBuffer;
class FileTree;
class FileTree;
struct ModulationDesc;
struct MouseState;
class RackLayoutNode;
class Texture;
struct CurrentPatch;
struct SlotInfo;

namespace juce
{
// Declared without a JUCE include, so this header does not itself make a module depend on the JUCE
// headers.
class CriticalSection;
class String;
}

// One rack slot; 0 names the calling module's own slot.
struct PluginHostID
{
    int32_t id = 0;

    constexpr PluginHostID() = default;
    // Not explicit, and the operator below converts back, so plain ints and slot ids mix freely.
    // The compiler will not notice a parameter index passed where a slot is wanted.
    constexpr PluginHostID(int32_t slot) : id(slot) {}
    constexpr operator int32_t() const { return id; }
};

// What the program says about itself.
struct HostInfo
{
    // The values are written out because libraries compile them in; a new host kind needs a new
    // number, and the present ones must keep theirs.
    enum HostKind : int32_t
    {
        otherHost = 0,
        standalone = 1,
        vst = 2,
        vst3 = 3,
        audioUnit = 4,
        audioUnitV3 = 5,
    };

    std::string name;           // the short product name
    std::string version;        // "3.0.50"
    // Held as a plain int32_t, so it can carry a number that a library's copy of the enum does not
    // list yet.
    int32_t hostKind = otherHost;
    int32_t instrumentCode = 0; // 10 guitar editions, 30 cello edition, 0 otherwise
};

// A widget registered in one frame: whose parameter it shows and where it sits.
struct WidgetRecord
{
    // The records sit in a vector shared with libraries, which step through it by the record's
    // size. A field added or resized here would make an already built library read the wrong
    // bytes.
    int32_t host = 0;
    int32_t parameter = 0;
    int32_t parameterFlags = 0;
    Sprite sprite;
};

// One listed plug-in.
struct PluginListEntry
{
    // Handed over in a vector by GetPluginList, so the order and number of these strings are part
    // of the binary interface too.
    std::string displayName;
    std::string fileOrIdentifier;
    std::string manufacturer;
    std::string category;
};

// Returned by value from both forms of GetWindowSize; the dpi is not part of it and comes through
// a separate reference.
struct WindowSize
{
    int32_t width = 0;
    int32_t height = 0;
};

// Where a cable starts; (-1, -1) for none.
struct CableSource
{
    int32_t host = -1;
    int32_t parameter = -1;
};

// Both limits travel together as the answer of GetTrackingRange, and SetTrackingRange takes them
// in the same order, lowest first. The defaults 40 to 103 cover 64 pitches, counting both ends.
struct TrackingRange
{
    int32_t lowestPitch = 40;
    int32_t highestPitch = 103;
};

// Purely abstract apart from the widgets and the destructor, so a module depends on the table of
// operations and not on the class that implements it.
class ModuleAPI
{
public:
    // The values LoadPlugin and MovePlugin want as their check before they queue anything.
    static constexpr int loadPluginCheck = 6;
    // Compiled into the caller as a constant. Changing either check value would make calls from
    // already built libraries carry the old number.
    static constexpr int movePluginCheck = 7;

    // Virtual, so deleting through a ModuleAPI pointer runs the destructor of the implementing
    // class. It also holds position 0, which the numbering of the other operations relies on.
    virtual ~ModuleAPI() = default;                                                       // 0
    // The arguments after the condition go through C varargs, without type checks or conversion to
    // a parameter type. Pass plain values such as numbers and char pointers, not a std::string
    // object.
    virtual void Assert(bool condition, ...) = 0;                                         // 1
    // The module factory reports a refused module library this way, with the library's path in the
    // text.
    virtual void ShowMessage(std::string text) = 0;                                       // 2
    virtual std::string TakeMessage() = 0;                                                // 3
    virtual ModuleAPI* CreateChildAPI() = 0;                                              // 4
    // The string is allocated on one side of the library boundary and freed on the other, so
    // program and library must share the same runtime library and heap. The same holds for the
    // other strings and vectors passed by value.
    virtual std::string GetProductName() = 0;                                             // 5
    virtual bool IsSandboxed() = 0;                                                       // 6
    virtual std::string GetSetting(std::string key) = 0;                                  // 7
    virtual void ClearDrawList() = 0;                                                     // 8
    // Returns the list itself, not a copy. Adding sprites may move its storage, so a reference to
    // an element must not be kept across an addition.
    virtual std::vector<Sprite>& GetDrawList() = 0;                                       // 9
    virtual void SetVerbose(bool verbose) = 0;                                            // 10
    virtual bool IsVerbose() = 0;                                                         // 11
    virtual void Log(const std::string& text, bool force) = 0;                            // 12
    // A string literal picks this overload, since it needs no conversion to std::string.
    virtual void Log(const char* text, bool force) = 0;                                   // 13
    virtual bool ReadLog(char* out) = 0;                                                  // 14
    virtual void SetCounterIndex(int index) = 0;                                          // 15
    virtual float GetCounterShare(int index) = 0;                                         // 16
    virtual void OpenURL(std::string address) = 0;                                        // 17
    virtual void Download(const std::string& address, const std::string& folder, bool overwrite) = 0; // 18
    virtual PluginHostID MakeHostID(int slot) = 0;                                        // 19
    // Keeps its place in the table. Without it the later operations would move up by one: a
    // library calling position 24 for GetHost would land in GetHostInfo.
    virtual void* Reserved20() = 0;                                                       // 20
    virtual FileTree* OpenPatchFolder() = 0;                                              // 21
    virtual bool CanImport(const std::string& path) = 0;                                  // 22
    virtual bool CheckModulations() = 0;                                                  // 23
    virtual PluginHostID GetHost() = 0;                                                   // 24
    virtual const HostInfo& GetHostInfo() = 0;                                            // 25
    // Both results come back through the references, and the rate is a whole number, unlike the
    // float and double rates used elsewhere.
    virtual void GetSampleRate(int& rate, int& blockSize) = 0;                            // 26
    virtual void GetHostBuffering(int& hostBlockSize, int& bufferedSamples) = 0;          // 27
    virtual const float* GetCpuMeters() = 0;                                              // 28
    virtual int GetStepperFlag() = 0;                                                     // 29
    virtual void* Reserved30() = 0;                                                       // 30
    virtual CurrentPatch& GetCurrentPatch() = 0;                                          // 31
    // Takes an index, while FindSlotInfo below takes a host id. Both parameters are plain ints, so
    // mixing them up compiles.
    virtual SlotInfo* GetSlotInfo(int index) = 0;                                         // 32
    virtual SlotInfo* FindSlotInfo(int hostId) = 0;                                       // 33
    // Fills a map owned by the caller, but its values are pointers to slot records that the caller
    // does not own through the map.
    virtual void GetSlotInfos(std::map<int, SlotInfo*>& infos) = 0;                       // 34
    virtual bool SaveHostState(int slot, ByteBuffer& writer, FileTree* resources) = 0;        // 35
    virtual void ScanPlugins() = 0;                                                       // 36
    virtual bool GetScanProgress(std::string& text, int& instrumentCount) = 0;            // 37
    virtual bool AbortScan() = 0;                                                         // 38
    virtual std::vector<PluginListEntry> GetPluginList(int list) = 0;                     // 39
    // The live list, as with GetDrawList: additions can move the records, so do not hold on to a
    // reference to one.
    virtual std::vector<WidgetRecord>& GetWidgets() = 0;                                  // 40
    // The type is only declared here, so code that takes the lock must include JUCE. A
    // juce::CriticalSection can be entered again by the thread that already holds it.
    virtual juce::CriticalSection* GetPlayerLock() = 0;                                   // 41
    virtual void BrowseForFile(const char* path) = 0;                                     // 42
    // Pairs with BrowseForFile, which returns nothing: the chosen path is fetched by this separate
    // call, and the bool tells whether path was delivered.
    virtual bool TakeBrowsedFile(juce::String& path) = 0;                                 // 43
    virtual void RunCommand(int host, int kind, const std::string& text) = 0;             // 44
    // check must be loadPluginCheck, or nothing is queued. It stands between target and name here,
    // but comes last in MovePlugin.
    virtual void LoadPlugin(RackLayoutNode* target, int check, const std::string& name) = 0; // 45
    // check must be movePluginCheck; the value for LoadPlugin differs, so the two cannot be
    // exchanged.
    virtual void MovePlugin(int host, RackLayoutNode* target, int check) = 0;             // 46
    virtual void SetFocusParameter(int parameter) = 0;                                    // 47
    // The form above has no slot argument; this one names the slot, with 0 for the caller's own.
    virtual void SetFocusParameter(PluginHostID host, int parameter) = 0;                 // 48
    virtual bool GetFocusParameter(int& host, int& parameter) = 0;                        // 49
    virtual int GetFrameIndex() = 0;                                                      // 50
    virtual void SetFrameIndex(int frameIndex) = 0;                                       // 51
    // Returned by value, so the caller's object does not follow the transport. Ask again for a
    // newer position.
    virtual PlayHeadInfo GetPlayHead() = 0;                                               // 52
    virtual void RequestTransport(int request) = 0;                                       // 53
    virtual void SetScrub(double seconds, bool apply) = 0;                                // 54
    virtual const Canvas2::Style& GetStyle() = 0;                                         // 55
    // Chosen when the ModuleAPI is const. It is a separate virtual with its own position, so it
    // cannot be merged with the one above.
    virtual const Canvas2::Style& GetStyle() const = 0;                                   // 56
    virtual void SetWindowSize(int width, int height, float dpi) = 0;                     // 57
    virtual WindowSize GetWindowSize() = 0;                                               // 58
    virtual WindowSize GetWindowSize(float& dpi) = 0;                                     // 59
    virtual Sprite GetWindowSprite() = 0;                                                 // 60
    virtual Sprite MakeSprite(const Sprite& parent, Bounds bounds, float aspect) = 0;     // 61
    virtual void AddRawSprite(const Sprite& sprite) = 0;                                  // 62
    // Takes the texture by pointer and the place as a ready sprite; the next two overloads take a
    // reference and place the texture by bounds within a parent.
    virtual void DrawSprite(const Sprite& sprite, Texture* texture, float aspect, float meter) = 0; // 63
    virtual void DrawSprite(const Sprite& parent, Texture& texture, Bounds bounds, float aspect,
                            float meter) = 0;                                             // 64
    virtual void DrawSprite(const Sprite& parent, Texture& texture, Bounds bounds, float aspect) = 0; // 65
    virtual void DrawSprite(const Sprite& sprite) = 0;                                    // 66
    virtual void DrawPointLine(const Sprite& parent, const float* points, int count, float thickness, float a,
                               float b) = 0;                                              // 67
    virtual void DrawPointLine(const Sprite& parent, const float* points, int count, float thickness, float a,
                               float b, float c) = 0;                                     // 68
    virtual void DrawLine(const Sprite& parent, const float* points, int count, float thickness, float a, float b,
                          bool flag) = 0;                                                 // 69
    virtual CanvasColor GetColor() = 0;                                                   // 70
    // A plain uint32_t selects this overload and a CanvasColor the next one; both set the colour
    // that GetColor reports as a CanvasColor.
    virtual void SetColor(uint32_t argb) = 0;                                             // 71
    virtual void SetColor(CanvasColor color) = 0;                                         // 72
    virtual void DrawOverlay(float a, float b, float c, float d) = 0;                     // 73
    virtual Texture* CreateTexture(int kind) = 0;                                         // 74
    virtual Texture* LoadTexture(const std::string& file, int frame, int frames) = 0;     // 75
    // The unused style stays in the list because built libraries pass it. Dropping the parameter
    // would break the agreement on arguments at this position.
    virtual Texture* CreateButton(const char* label, const Canvas2::Style* unused) = 0;   // 76
    virtual Texture* CreateLabel(const char* text, const Canvas2::Style* unused) = 0;     // 77
    virtual Texture* CreateIconButton(const char* svgPath, float x, float y, float width, float height) = 0; // 78
    virtual Texture* CreateDarkButton(const char* label, const Canvas2::Style* unused) = 0; // 79
    virtual Texture* CreateLightButton(const char* label, const Canvas2::Style* unused) = 0; // 80
    virtual Texture* CreateDisplay(const char* caption, const Canvas2::Style* style, bool flat) = 0; // 81
    virtual void InvalidateTextures() = 0;                                                // 82
    virtual void RegisterWidget(PluginHostID host, int parameter, const Sprite& sprite) = 0; // 83
    virtual void AddWidget(const WidgetRecord& widget) = 0;                               // 84
    virtual void SetDraggedModule(int id, const Sprite& sprite) = 0;                      // 85
    virtual bool GetDraggedModule(int& id, Sprite& sprite) = 0;                           // 86
    virtual bool IsHostSwitchedOff(int slot) = 0;                                         // 87
    virtual void SetHostColor(int slot, uint32_t colour) = 0;                             // 88
    // A plain slot number converts to PluginHostID, so passing 0 asks for the calling module's own
    // descriptors.
    virtual ModulationDesc* GetRenderModulations(PluginHostID slot) = 0;                  // 89
    virtual ModulationDesc* GetProcessModulations(PluginHostID slot) = 0;                 // 90
    virtual RackLayoutNode* GetChainTree() = 0;                                           // 91
    virtual int GetParameterFlags(PluginHostID slot, int parameter) = 0;                  // 92
    virtual void SetParameterFlags(PluginHostID slot, int parameter, int flags) = 0;      // 93
    // The answer for a descriptor without a cable is (-1, -1), so test host before using it as a
    // slot.
    virtual CableSource FindCableSource(const ModulationDesc& descriptor) = 0;            // 94
    virtual bool IsCableSource(const ModulationDesc* descriptor) = 0;                     // 95
    virtual void Disconnect(PluginHostID slot, int parameter, int kind) = 0;              // 96
    // Source first, then destination. The four arguments are all ints, so a swapped pair compiles
    // without warning.
    virtual bool Connect(int srcHost, int srcParameter, int dstHost, int dstParameter) = 0; // 97
    virtual bool CommitModulations() = 0;                                                 // 98
    virtual void SetInputGain(float gain) = 0;                                            // 99
    virtual float GetInputGain() = 0;                                                     // 100
    virtual void SetGate(float gate) = 0;                                                 // 101
    virtual float GetGate() = 0;                                                          // 102
    virtual void SetTrackingRange(int lowestPitch, int highestPitch) = 0;                 // 103
    virtual TrackingRange GetTrackingRange() = 0;                                         // 104
    // The first argument is unused but keeps its place, as in RestartRawVoices; the rate is the
    // second.
    virtual bool PrepareRawVoices(int unused, double sampleRate) = 0;                     // 105
    virtual bool HasRawVoices() = 0;                                                      // 106
    virtual void RestartRawVoices(int unused) = 0;                                        // 107
    virtual void SetRawVoice(int index, float frequencyRatio, float level, float secondLevel, bool active,
                             bool restart) = 0;                                           // 108
    // The four descriptors share one type, so only their order tells them apart.
    virtual void RenderRawVoices(StereoBlock* block, ModulationDesc* a, ModulationDesc* b, ModulationDesc* c,
                                 ModulationDesc* d) = 0;                                  // 109
    // Audio thread: a change of one of a slot's edit descriptors that the audio side made (a
    // learned controller, a grid's write-back, a stop). The edit table is never written there:
    // the change acts on the audio side at once and reaches the edit table at the next commit.
    // False when refused (a descriptor pointing into a table) or the queue is full: post again.
    virtual bool PostAudioEdit(PluginHostID slot, int parameter, const ModulationDesc& descriptor) = 0; // 110

    // Panel widgets, read from the frame's pointer state. They are not virtual: module libraries
    // compile them into themselves (ModuleWidgets.cpp needs only module headers). Each returns
    // whether the value changed; a muted pointer changes nothing.
    bool Knob(const Sprite& parent, int parameterIndex, ModulationDesc& mod, MouseState& mouse);
    // A knob over numSteps values of a plain float in 0..1; fewer than 2 steps change nothing.
    bool Knob(const Sprite& parent, int numSteps, float& value, bool darkBackground, MouseState& mouse);
    // mod and mouse are non-const references, so the call can alter both; the returned bool
    // reports only on the value.
    bool Slider(const Sprite& slide, const Sprite& handle, int parameterIndex, ModulationDesc& mod, MouseState& mouse);
    // Also true when its pressed look changes.
    bool Switch(const Sprite& parent, int parameterIndex, ModulationDesc& mod, MouseState& mouse);
};

// Slot ids pass by value between program and library, so the wrapper must stay as large as the
// int32_t inside it.
static_assert(sizeof(PluginHostID) == 4);
