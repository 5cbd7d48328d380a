#pragma once
// What the two built-in synth modules share: parameters that are the engine's own, a bank of
// presets to choose from, the state text and binary block, and the audio step that turns the note
// frame into MIDI for the engine and replaces the chain's audio with the engine's output.
//
// Threads: the panel, the selectors, Load and LoadBinary work on the edit-side descriptors and the
// module's own copy of the presets; the chosen preset reaches the audio thread through one atomic
// index. Only the audio thread touches the engine once the module is built.

#include "modules/framework/VoderirFrame.h"
#include "modules/framework/VoderirModule.h"
#include "modules/framework/SlotMachineSelector.h"
#include "modules/midi/NoteFrameMidi.h"
#include "modules/synths/SynthState.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <string>
#include <vector>

struct MouseState;

class BuiltInSynthModule : public VoderirModule
{
public:
    using Preset = SynthPresetRecord;

    // A parameter's face: a knob, or a slider, or nothing where a selector shows the value.
    struct SynthFace : ParameterFace
    {
        bool slider = false;
        bool hidden = false;
        float greyShift = 0.0f; // how much darker than the style's grey
    };

    // The selector over the presets: item texts, choosing one, and which one is chosen. On the
    // panel it is a reel: the preset that comes to rest in it is chosen.
    class ProgramSelector : public VoderirModule::SlotMachineSelector
    {
    public:
        explicit ProgramSelector(BuiltInSynthModule& owner) : module(owner) {}
        int GetNumItems() const { return int(module.bank.size()); }
        // The preset name; beyond the table the module's filler text.
        std::string GetItemText(int i) const;
        void Choose(int i) { module.ChoosePreset(i); }
        int GetSelected() const { return module.GetCurrentPreset(); }

        int GetNumItems() override { return int(module.bank.size()); }
        std::string GetItemName(int i) override { return GetItemText(i); }
        void DoAction(int i) override { Choose(i); }
        int SelectedIndex() override { return GetSelected(); }

    private:
        BuiltInSynthModule& module;
    };

    bool Save(ByteBuffer& writer, FileTree* resources) override;
    bool Load(const LoadData& data) override;
    bool LoadBinary(const uint8_t* bytes, int size) override;
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;
    void PaintBackground(const std::string& title) override;

    int NumParameters() const { return numParameters; }
    int GetCurrentPreset() const { return currentPreset.load(std::memory_order_acquire); }
    const Preset& GetPreset(int i) const { return bank[size_t(i)]; }
    // Makes preset i current and sets every parameter to its values; false beyond the table.
    bool ChoosePreset(int i);
    virtual SynthFace Describe(int i, bool focused);
    ProgramSelector& GetProgramSelector() { return programSelector; }
    const FrameToMidiSettings& GetMidiSettings() const { return midiSettings; }
    // The MIDI the engine received in the last audio step.
    const juce::MidiBuffer& GetLastMidi() const { return midi; }

protected:
    BuiltInSynthModule(ModuleAPI& api, int numParameters, std::vector<Preset> presets, const char* fillerName);

    // The start of a subclass constructor's end: preset 0, then the saved state, then the engine.
    void Restore(const LoadData& data);

    virtual std::string ParameterName(int i) const = 0;
    virtual std::string DisplayText(int i, float v) const = 0;
    // Renders n samples on the audio thread with preset current and these parameter values.
    virtual void Render(float** out, int n, const juce::MidiBuffer& midi, int preset, const float* values) = 0;
    virtual double ModuleSampleRate() const { return 0.0; }
    // A slider of parameter i in bounds of parent: the slide, its face, its widget record.
    void DrawSlider(const Sprite& parent, const Bounds& bounds, int i, MouseState& mouse);
    // A reel selector in bounds of parent over its box texture, showing selected.
    void DrawReel(SlotMachineSelector& selector, Texture* reel, const Sprite& parent, const Bounds& bounds,
                  MouseState& mouse, int selected);
    void DrawProgramSelector(const Sprite& parent, const Bounds& bounds, MouseState& mouse);
    // One of the box textures (program box, knob box, slider track, three caption strips).
    void DrawBox(int box, const Sprite& parent, const Bounds& bounds);

    FrameToMidiSettings midiSettings;
    bool voiceTimed = false; // per-voice sources see the rate, block length and play position
    Texture* boxTextures[6] = {};
    static constexpr const char* kBoxCaptions[3] = { "OSCILLATORS", "FILTER", "AMP" };

private:
    const int numParameters;
    std::vector<Preset> bank;
    std::vector<std::string> parameterNames, presetNames; // for the state readers
    const char* filler;
    std::atomic<int> currentPreset { 0 };
    ProgramSelector programSelector { *this };
    Texture* programReel = nullptr;

    SoundingNoteMap notes;
    VoderirFrame previous;
    VoderirFrame emptyFrame;
    juce::MidiBuffer midi;
    float values[kNumParameters] = {};
};

// The one-letter captions of an envelope's four sliders.
extern const char* const kEnvelopeCaptions[4];
