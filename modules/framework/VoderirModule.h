#pragma once
// Base class of every rack module. It holds the module's API, its view of the slot's parameter
// tables, a stored copy of every parameter for change detection and its panel textures, and
// defines the operations through which the hosting processor drives it. The order of the virtual
// operations is fixed: modules in external libraries are built against it.

#include "modules/framework/InstrumentType.h"
#include "modules/framework/KeyRecords.h"
#include "modules/framework/LoadData.h"
#include "modules/framework/ModulationDesc.h"
#include "modules/framework/PanelAppearance.h"
#include "modules/framework/VidoduModule.h"
#include "render/Canvas2Style.h"
#include "render/Sprite.h"

#include <cstdint>
#include <string>
#include <vector>

class ByteBuffer;
class FileTree;
class ModuleAPI;
class RenderComponent;
class SignalBuffer;
class Texture;
struct MouseState;
struct ToneSettings;
struct TreeTextNode;
struct VoderirFrame;

class VoderirModule : public VidoduModule
{
public:
    static constexpr int kNumParameters = 24;    // parameters a module owns
    static constexpr int kTableSize = 100;       // descriptors per slot in the player's tables
    static constexpr int kMaxCableHost = 99;     // cables come only from rack slots 0..99
    static constexpr float kInvalidatedScale = -0.42f; // no live parameter has it

    // Panel helpers, defined in their own headers (Scroller.h, SlotMachineSelector.h).
    struct Scroller;
    class SlotMachineSelector;
    class DarkSlotMachineSelector;
    class LayerSelector;

    VoderirModule(ModuleAPI& api, int category);
    // The base of an embedded module (a front end or a tracking stage that its owner drives and
    // that never sits in a rack slot): the two panel textures only, no parameter table and no
    // parameter textures, so that an owner of many does not spend its canvas's texture pool.
    struct PanelTexturesOnly {};
    VoderirModule(ModuleAPI& api, int category, PanelTexturesOnly);
    ~VoderirModule() override;                                                               // 0

    virtual void PaintBackground(const std::string& title);                                  // 1
    virtual bool DrawsItself(const Sprite& parent, MouseState& mouse, const KeyRecords& keys); // 2
    virtual void DrawFrame(const Sprite& parent, MouseState& mouse, const KeyRecords& keys,
                           RenderComponent& page);                                           // 3
    virtual void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page); // 4
    virtual void PostProcess(const VoderirFrame* result);                                    // 5
    virtual bool Save(ByteBuffer& writer, FileTree* resources);                                                   // 6
    virtual bool Load(const LoadData& data);                                                 // 7
    virtual bool LoadBinary(const uint8_t* bytes, int size);                                 // 8
    virtual std::string LoadResource(const std::string& path);                               // 9
    virtual bool IsSwitchedOff();                                                            // 10
    virtual void SetSampleRate(bool flag, int rate, int blockSize);                          // 11
    virtual int ReservedHook12();                                                            // 12
    virtual bool AcceptsSpectralInput();                                                     // 13
    virtual bool GetToneSettings(ToneSettings& out);                                         // 14
    virtual const VoderirFrame* ProcessFrame(const VoderirFrame* input);                     // 15
    virtual void ProcessRawAudio(float* samples, int count);                                 // 16
    virtual const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame); // 17
    virtual void Reset();                                                                    // 18
    virtual bool ReservedHook19();                                                           // 19
    virtual bool DrawDetail(const Sprite& parent, MouseState& mouse);                        // 20
    virtual bool ParameterChanged(int i);                                                    // 21
    virtual void DrawParameter(int i, Texture* tex, bool focused);                           // 22
    virtual void PaintKnob(int i, Texture* tex, bool focused, const std::string& caption);   // 23
    virtual const Canvas2::Style& Style();                                                   // 24
    virtual PanelAppearance Apperance();                                                     // 25
    virtual bool ShouldProcess(bool switchedOff);                                            // 26

    // Parameter text of a module's saved state: a value line, or five lines for a cable.
    void WriteParameter(ByteBuffer& writer, const std::string& key, int i);
    bool ReadParameter(const TreeTextNode& node, int i, const ModulationDesc& defaultDesc);
    // A module's saved parameters, each under its key.
    struct ParameterKey
    {
        const char* key;
        int index;
    };
    void WriteParameters(ByteBuffer& writer, const ParameterKey* saved, int count);
    // The listed parameters a state tree holds, read as plain values or cables; the bits of the
    // parameter indices read. Unknown keys are left to the caller.
    uint32_t ReadParameters(const TreeTextNode& tree, const ParameterKey* saved, int count);
    // Save and Load of a module whose state is these parameters alone; Load is false without a tree.
    bool SaveParameters(ByteBuffer& writer, const ParameterKey* saved, int count);
    bool LoadParameters(const LoadData& data, const ParameterKey* saved, int count);

    // What a parameter's widget face shows; DrawParameter and PaintKnob draw it.
    struct ParameterFace
    {
        enum Kind { powerSwitch, syncSwitch, knobLabel, valueLabel } kind = valueLabel;
        bool focused = false;
        float value = 0.0f;
        float highest = 1.0f;
        std::string caption;
        bool captioned = false; // a knob label shows its caption (PaintKnob), even an empty one
        std::string text;
    };
    ParameterFace DescribeParameter(int i, bool focused);
    ParameterFace DescribeKnob(int i, bool focused, const std::string& caption);

    // At most 6 pitches are drawn. Any of inBeam, noteBeams, noteBeams2 may be null.
    static void DrawPrism(InstrumentType instrument, VoderirModule& module, const Sprite& parent, int lowestPitch,
                          float inputVelocity, const int* ages, const float* pitches, const float* velocities,
                          int numPitches, float inBeam[64], float noteBeams[6][8], float noteBeams2[6][4], bool flat,
                          const MouseState& mouse);
    static void DrawPrismInput(VoderirModule& module, const Sprite& parent, float inputVelocity, float inBeam[64],
                               bool flat, const MouseState& mouse);

    int GetCategory() const { return category; }
    ModuleAPI& GetAPI() { return api; }
    ModulationDesc* GetModulations() { return modulations; }
    const ModulationDesc* GetProcessModulations() const { return processModulations; }
    ModulationDesc& StoredCopy(int i) { return storedCopies[i]; }
    Texture* GetParameterTexture(int i) const { return i >= 0 && i < kNumParameters ? parameterTextures[i] : nullptr; }
    float GetLamp() const { return lamp; }
    float GetSwitchLamp() const { return switchLamp; }

protected:
    // The end of a subclass constructor: the tree when there is one, else (or when it fails) the
    // binary state.
    void RestoreState(const LoadData& data);

    // Drawing through the module's API, on its own slot.
    Sprite MakeSprite(const Sprite& parent, const Bounds& bounds, float aspect = 0.0f);
    void DrawSprite(const Sprite& sprite, Texture* texture, float meter = 0.0f);
    void SetColor(const CanvasColor& colour);
    void DrawLine(const Sprite& parent, const float* points, int count, float thickness);
    // A parameter's switch: it toggles on a click and redraws its face when its look changes. The
    // first form lights it while the value is above 0.5, the second with the given meter.
    bool DrawSwitch(const Sprite& parent, Texture* tex, int parameter, char label, MouseState& mouse);
    bool DrawSwitch(const Sprite& parent, Texture* tex, int parameter, float meter, char label, MouseState& mouse);
    // The power switch (parameter 0), placed by the panel width; other widths draw nothing.
    void DrawMainSwitch(const Sprite& parent, MouseState& mouse);
    // The sync switch (parameter 1); its lamp blinks in the first tenth of every beat.
    void DrawSyncSwitch(const Sprite& parent, MouseState& mouse, float displayPPQ);
    // A parameter knob in bounds of parent, its texture glowing with meter, registered as the
    // parameter's widget.
    bool DrawKnob(const Sprite& parent, MouseState& mouse, int parameter, Bounds bounds, float meter);
    // Beam shapes of the tracker panels. The point arrays are the caller's and must live until the
    // frame is drawn: blob takes 8 floats (DrawArrowBlob) or 2 x numBeamPoints (DrawLineBlob).
    void DrawArrowBlob(const Sprite& parent, float cx, float cy, float r, float startAngle, float* blob,
                       float thickness);
    void DrawLineBlob(const Sprite& parent, float cx, float cy, float r, float startAngle, float* blob,
                      int numBeamPoints, float thickness);
    // Uniform in 0..1.
    static float RND();

    ModuleAPI& api;
    int32_t category;
    ModulationDesc* modulations;                    // the slot's edit table (panel side)
    ModulationDesc storedCopies[kTableSize];        // as the panel last drew them
    ModulationDesc* processModulations;             // the slot's processing table (audio side)
    Texture* parameterTextures[kNumParameters] = {};
    Texture* headerTexture = nullptr;
    Texture* bodyTexture = nullptr;
    float lamp = 0.0f;
    float switchLamp = 0.0f;

    bool ToggleSwitch(const Sprite& parent, Texture* tex, int parameter, char label, MouseState& mouse);
    void ShowSwitch(const Sprite& parent, Texture* tex, float meter);

    // Records a parameter face on its texture.
    void DrawFace(Texture* tex, const ParameterFace& face);
};
