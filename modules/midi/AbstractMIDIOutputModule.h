#pragma once
// The base of every rack module that turns the note frame into MIDI. It owns the output settings
// (format, channel, bend range, pressure), the expression parameters and a per-block processor that
// translates the frame; the subclass decides where the block's MIDI goes (DeliverMIDI). The frame
// passes on unchanged.

#include "modules/framework/VoderirFrame.h"
#include "modules/framework/VoderirModule.h"
#include "modules/framework/SlotMachineSelector.h"
#include "modules/midi/NoteFrameMidi.h"
#include "modules/notes/VoiceIdMap.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <string>

class SignalBuffer;

class AbstractMIDIOutputModule : public VoderirModule
{
public:
    static constexpr int kSwitch = 0, kChannel = 1, kStrike = 2, kPressure = 3, kBrightness = 4, kGlide = 5;
    static constexpr int kFirstKnob = 10, kKnobSlots = 6;
    static constexpr int kUnbound = -1000;
    static constexpr int kLegatoLimit = 12;
    static constexpr int kMaxBendRange = 48;

    // The per-block translation; audio thread except for the settings, which the selectors write.
    class AbstractProcessor
    {
    public:
        explicit AbstractProcessor(const ModulationDesc* processTable);
        virtual ~AbstractProcessor() = default;

        // Copies the frame (voices, information, pairs, context) into the working frame.
        const VoderirFrame* ProcessFrame(const VoderirFrame& frame);
        // Translates the working frame into Output(); returns the frame that was translated.
        const VoderirFrame* ProcessBlock(int blockSamples, double playPosition);
        const juce::MidiBuffer& Output() const { return output; }

        std::atomic<bool> mpe { true }, multiChannel { true }, liftOffPressure { false };
        std::atomic<int> bendRange { 48 }, pressureMode { 1 };
        std::atomic<int> bindings[kKnobSlots];
        std::atomic<int> sampleRate { 0 };

    private:
        void AppendResets(int channel);

        const ModulationDesc* table;
        VoderirFrame working, revoiced, previous;
        VoiceIdMap revoiceMap;
        MidiControllerCache cache;
        bool appliedMpe = true, appliedMultiChannel = true;
        int appliedChannel = 0, appliedBendRange = 48;
        std::atomic<uint8_t> settingsChanged { 1 };
        SoundingNoteMap notes;
        juce::MidiBuffer output;
        // Built off the audio thread: JUCE's zone messages allocate.
        juce::MidiBuffer clearAllZones;
        juce::MidiBuffer zoneLayouts[kMaxBendRange + 1];
    };

    // The panel's choosers: item texts, a choice and the selected index, rolled on the panel as
    // dark slot-machine selectors.
    class Selector : public VoderirModule::DarkSlotMachineSelector
    {
    public:
        explicit Selector(AbstractMIDIOutputModule& owner) : module(owner) {}
        virtual int NumItems() const = 0;
        virtual std::string ItemText(int i) const = 0;
        virtual void Set(int i) = 0;
        virtual int Get() const = 0;

        int GetNumItems() override { return NumItems(); }
        std::string GetItemName(int i) override { return ItemText(i); }
        void DoAction(int i) override { Set(i); }
        int SelectedIndex() override { return Get(); }

    protected:
        AbstractMIDIOutputModule& module;
    };
    class FormatSelector;
    class ChannelSelector;
    class BendRangeSelector;
    class AftertouchSelector;
    class ReleasePressureSelector;

    AbstractMIDIOutputModule(ModuleAPI& api, bool hasMidiSection);
    ~AbstractMIDIOutputModule() override;

    void PostProcess(const VoderirFrame* result) override;
    void SetSampleRate(bool flag, int rate, int blockSize) override;
    const VoderirFrame* ProcessFrame(const VoderirFrame* input) override;
    const VoderirFrame* ProcessAudio(SignalBuffer& audio, const VoderirFrame* frame) override;
    PanelAppearance Apperance() override;
    void DrawControls(const Sprite& parent, MouseState& mouse, RenderComponent& page) override;
    void DrawParameter(int i, Texture* tex, bool focused) override;

    // Sends the block's MIDI on; out is a scratch buffer the base discards afterwards.
    virtual void DeliverMIDI(SignalBuffer& audio, const VoderirFrame& frame, const juce::MidiBuffer& in,
                             juce::MidiBuffer& out) = 0;

    bool HasMidiSection() const { return hasMidiSection; }
    AbstractProcessor& Processor() { return *processor; }
    Selector& Format() { return *format; }
    Selector& Channel() { return *channel; }
    Selector& BendRange() { return *bendRange; }
    Selector& Aftertouch() { return *aftertouch; }
    Selector& ReleasePressure() { return *releasePressure; }
    const VoderirFrame::Voice& LoudestVoice() const { return loudest; }
    double GetSampleRate() const { return sampleRate; }
    // Parameters 2 to 16 for the loudest voice, as the panel last drew them.
    static constexpr int kMeters = 15;
    float Meter(int parameter) const { return parameter >= 2 && parameter < 2 + kMeters ? meters[parameter - 2] : 0.0f; }
    Texture* SeparatorTexture() const { return separatorTexture; }
    Texture* CaptionTexture() const { return captionTexture; }

protected:
    // The face of knob slot 0..5 (parameters 10 to 15); false when the slot has no widget.
    virtual bool PaintKnobWidget(int slot, Texture* tex, bool focused);
    void RefreshMeters();
    // The family's controls: knob column, selectors, caption, separator bars.
    void DrawOutputControls(const Sprite& parent, MouseState& mouse);

    // The subclass creates the processor right after the base.
    void CreateProcessor();
    void CutChannelCable();

    bool hasMidiSection;
    bool showFormat = true, showExpression = true;
    float panelWidth;
    double sampleRate = 0.0;
    VoderirFrame::Voice loudest;
    std::unique_ptr<AbstractProcessor> processor;
    juce::MidiBuffer scratch;
    Texture* separatorTexture = nullptr;
    Texture* faceTextures[5] = {};
    Texture* captionTexture = nullptr;
    float meters[kMeters] = {};

private:
    std::unique_ptr<Selector> format, channel, bendRange, aftertouch, releasePressure;
};
